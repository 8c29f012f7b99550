#pragma once

#include "bridge/NativeModule.h"

namespace vivo {

// AES-GCM for the script layer: keys, plain text, IVs, ciphertexts, tags and
// associated data all cross the bridge as base64.
class AesCryptoModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "AesCrypto";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
};

} // namespace vivo
