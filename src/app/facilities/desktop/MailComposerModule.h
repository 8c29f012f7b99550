#pragma once

#include "bridge/NativeModule.h"

namespace vivo {

// The desktop has no mail composer the app can drive: isAvailable answers
// false and composing rejects.
class MailComposerModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "MailComposer";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
};

} // namespace vivo
