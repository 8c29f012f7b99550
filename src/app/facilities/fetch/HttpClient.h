#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vivo {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url; // http or https only, also for every redirect
    std::string method = "GET";
    HttpHeaders headers;
    std::string body; // bytes
    std::chrono::milliseconds timeout{60'000};
    // A body given to a sink that would grow past this fails with kTooLarge.
    std::optional<uint64_t> maxStreamedBytes;
};

struct HttpResponse {
    long status = 0;
    std::string statusText;
    HttpHeaders headers; // of the final response, in order, duplicates kept
    std::string body;    // empty when a body sink took the bytes
    uint64_t bodySize = 0;
    std::string url; // after redirects
};

// Why a request got no response: one of the codes below and a message.
struct HttpFailure {
    static constexpr const char* kNetwork = "E_NETWORK"; // refused, DNS, TLS, reset...
    static constexpr const char* kTimeout = "E_TIMEOUT";
    static constexpr const char* kNotAllowed = "E_NOT_ALLOWED"; // not http(s)
    static constexpr const char* kInvalid = "E_INVALID";        // bad method or header
    static constexpr const char* kTooLarge = "E_TOO_LARGE";     // body over its cap
    static constexpr const char* kSinkFailed = "E_IO";          // the body sink gave up
    static constexpr const char* kCancelled = "E_CANCELLED";

    std::string code;
    std::string message;
};

using HttpResult = std::variant<HttpResponse, HttpFailure>;

// Receives the response body in pieces instead of memory (a download into a
// file); answering false stops the transfer with a kSinkFailed failure.
using HttpBodySink = std::function<bool(std::string_view bytes)>;

// HTTP requests on libcurl's multi interface, all on one thread of the
// client's own, so neither the script thread nor the main thread ever waits on
// the network. Completions run on that thread.
class HttpClient {
  public:
    using Completion = std::function<void(HttpResult)>;
    using RequestId = uint64_t;

    // Bodies held in memory stop here: a larger one fails with kTooLarge.
    static constexpr size_t kDefaultMaxBodyBytes = size_t{64} << 20;
    static constexpr long kMaxRedirects = 10;

    explicit HttpClient(size_t maxBodyBytes = kDefaultMaxBodyBytes);
    ~HttpClient(); // shuts down
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The app's client; the app's termination shuts it down.
    static HttpClient& shared();

    // Queues the request; `completion` runs exactly once. With a sink the body
    // goes there and is not capped.
    RequestId start(HttpRequest request, Completion completion, HttpBodySink sink = {});
    // The request's completion gets kCancelled, unless it has already run.
    void cancel(RequestId id);
    // Cancels every pending request, waits for the thread, and fails every
    // later start() with kCancelled. Idempotent.
    void shutDown();

    // Checked before a request is queued, so a bad one fails at once.
    static std::optional<HttpFailure> validate(const HttpRequest& request);

  private:
    struct Transfer;
    using ActiveTransfers = std::map<RequestId, std::unique_ptr<Transfer>>;
    struct Pending {
        RequestId id;
        HttpRequest request;
        Completion completion;
        HttpBodySink sink;
    };

    // The client's thread: takes new requests and cancellations, moves the
    // transfers on, and waits for the network or a wake-up.
    void loop();
    void startTransfers(std::vector<Pending> added, ActiveTransfers& active);
    void cancelTransfers(const std::vector<RequestId>& ids, ActiveTransfers& active);
    // Completes the transfers that are done.
    void performTransfers(ActiveTransfers& active);
    static std::vector<RequestId> idsOf(const ActiveTransfers& active);

    const size_t maxBodyBytes_;
    std::mutex lock_;
    std::vector<Pending> incoming_;
    std::vector<RequestId> cancelled_;
    RequestId nextId_ = 1;
    bool stopping_ = false;
    void* multi_ = nullptr; // CURLM*, created with the thread
    std::thread thread_;
};

} // namespace vivo
