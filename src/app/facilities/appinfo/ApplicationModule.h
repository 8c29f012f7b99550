#pragma once

#include "bridge/NativeModule.h"

namespace vivo {

// Who the app is, for the script layer: name, version, build and identifier
// from Resources/app.json, the platform, and the app's own folders.
class ApplicationModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "Application";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override { return {}; }
    Value constants() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
};

} // namespace vivo
