#pragma once

#include "bridge/NativeModule.h"

namespace vivo {

// Safe-area insets: a desktop window has no notch or rounded corners, so
// every inset is zero.
class SafeAreaModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "SafeArea";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    Value constants() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
};

} // namespace vivo
