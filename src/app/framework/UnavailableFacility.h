#pragma once

#include "app/framework/ScriptDependencyProvider.h"
#include "bridge/NativeModule.h"

namespace vivo {

// A facility registered by name but not built on this platform: the script
// layer finds the module, and every method it calls rejects with
// "E_UNAVAILABLE" and a message naming the facility and, where known, what
// the desktop lacks for it.
class UnavailableFacility : public NativeModule {
  public:
    static constexpr const char* kRejectionCode = "E_UNAVAILABLE";

    explicit UnavailableFacility(ScriptFacility facility);

    std::string moduleName() const override { return facility_.moduleName; }
    std::vector<MethodRecord> methodRecords() const override { return {}; }
    bool answersEveryMethod() const override { return true; }
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;

    // Registers `facility` as unavailable unless a real module already has its name.
    static void registerUnlessBuilt(const ScriptFacility& facility);

  private:
    ScriptFacility facility_;
};

} // namespace vivo
