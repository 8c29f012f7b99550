#pragma once

#include "bridge/NativeModule.h"

namespace vivo {

// The in-app browser on the desktop is the system browser: pages open
// through the desktop's link opener, and there is nothing to dismiss.
class WebBrowserModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "WebBrowser";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
};

} // namespace vivo
