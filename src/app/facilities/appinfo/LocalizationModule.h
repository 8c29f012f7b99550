#pragma once

#include "bridge/NativeModule.h"

namespace vivo {

// Locale information for the script layer, from the process's locale
// variables, the C library's conventions for that locale and the time zone.
class LocalizationModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "Localization";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    Value constants() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
};

} // namespace vivo
