#pragma once

#include "bridge/NativeModule.h"

#include <mutex>
#include <set>
#include <string>

namespace vivo {

// Keeps the screen awake while any tag is active: the window system's screen
// saver is off from the first activate(tag) to the last deactivate. Without a
// window the state is only tracked.
class KeepAwakeModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "KeepAwake";
    static constexpr const char* kDefaultTag = "default";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
    // Lets the screen sleep again when the app ends with tags still active.
    void invalidate() override;

  private:
    void applyOnMainThread(bool awake);

    std::mutex lock_;
    std::set<std::string> activeTags_;
};

} // namespace vivo
