#pragma once

#include "bridge/NativeModule.h"

#include <memory>

namespace vivo {

// HTTP for the script layer, under the global fetch() of the script prelude.
// request(url, {method, headers: [[name, value]...], bodyText | bodyBase64,
// timeout}) answers {status, statusText, url, headers: [[name, value]...],
// bodyBase64}, or rejects with the client's failure code ("E_NETWORK",
// "E_TIMEOUT", "E_NOT_ALLOWED", "E_INVALID", ...). HTTP error statuses are
// answers, not rejections. decodeText(base64) gives the bytes as text, bad
// UTF-8 replaced by U+FFFD.
class FetchModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "Fetch";

    FetchModule();

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    // Cancels the requests still running (they reject with "E_CANCELLED").
    void invalidate() override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;

  private:
    struct Requests;

    void request(const Value& arguments, const Promise& promise);

    std::shared_ptr<Requests> requests_;
};

} // namespace vivo
