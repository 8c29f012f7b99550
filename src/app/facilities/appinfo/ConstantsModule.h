#pragma once

#include "bridge/NativeModule.h"

namespace vivo {

// The app's constants as the script layer's device-information code reads
// them: the app's name and version and what the desktop has (no status bar,
// no system font list).
class ConstantsModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "Constants";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override { return {}; }
    Value constants() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
};

} // namespace vivo
