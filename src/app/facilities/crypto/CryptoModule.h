#pragma once

#include "bridge/NativeModule.h"

namespace vivo {

// Digests of text or bytes, random bytes and random UUIDs for the script
// layer, from OpenSSL's libcrypto.
class CryptoModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "Crypto";
    // More random bytes than this in one call is a script's mistake.
    static constexpr int64_t kMaxRandomBytes = 1 << 20;

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;

    // A version 4 UUID in its lowercase text form; none when the system has
    // no randomness to give.
    static std::optional<std::string> randomUUID();
};

} // namespace vivo
