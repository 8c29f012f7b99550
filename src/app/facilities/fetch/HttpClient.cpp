/*
 * Runs HTTP requests on one background thread that drives curl. start() and cancel() only queue
 * work under lock_ and wake the thread; loop() drains the queues, sets up a Transfer per request,
 * lets curl move them on and hands each result to its completion. A Transfer gathers headers and
 * body through curl's callbacks and is freed before its completion runs. Completions are called
 * with lock_ released, so they may call start() or cancel() themselves. Once shutDown() has set
 * stopping_, the thread cancels what is left and ends.
 */
#include "app/facilities/fetch/HttpClient.h"

#include "app/framework/Application.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace vivo {

namespace {

constexpr const char* kAllowedProtocols = "http,https";

// The size test comes first because std::equal reads prefix.size() characters from `text` without
// checking its end. The casts are needed since std::tolower is undefined for most negative values.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// A method or header name: the token characters of HTTP.
bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// A value that cannot end its header line early and start another one.
bool isHeaderValue(std::string_view text) {
    // The length 3 is spelled out because the view would otherwise end at the NUL. NUL is refused
    // too, as the text reaches curl through c_str(), which would cut it there.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trimmedOws(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return header.first.size() == name.size() && startsWithIgnoringCase(header.first, name);
    });
}

HttpFailure cancelledFailure() {
    return {HttpFailure::kCancelled, "the request was cancelled"};
}

void initialiseCurlOnce() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

} // namespace

// One request in flight: its easy handle and what has arrived so far.
struct HttpClient::Transfer {
    RequestId id = 0;
    HttpRequest request;
    Completion completion;
    HttpBodySink sink;
    size_t maxBodyBytes = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    // onBody() can tell curl to stop, but not why. This flag and sinkFailed keep the reason for
    // failure().
    bool tooLarge = false;
    bool sinkFailed = false;
    // Curl writes here while the transfer runs, so the buffer must not move; a Transfer keeps its
    // heap address while its unique_ptr changes hands. failure() takes an empty text as no
    // message.
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer();

    // Sets the handle up for `request`; false when curl has no handle to give.
    bool configure();
    // What the finished transfer comes to, from curl's code for it.
    HttpResult result(CURLcode code);
    // Takes the transfer off `multi` and frees it before its completion runs,
    // so a completion that starts a new request finds nothing of it left.
    static void finish(CURLM* multi, std::unique_ptr<Transfer> transfer, HttpResult result);

  private:
    // Where the request goes, where it may be sent on to, and how long it may take.
    void setTarget();
    // What arrives comes to this transfer: the error text, the headers and the body.
    void setReceivers();
    void setMethodAndBody();
    void setHeaders();
    bool sendsBody() const { return request.method != "GET" && request.method != "HEAD"; }

    static size_t onBody(char* data, size_t size, size_t count, void* user);
    // Each response (a redirect, a 100 Continue) starts with its status line;
    // only the last one's headers are kept.
    static size_t onHeader(char* data, size_t size, size_t count, void* user);

    HttpResponse finalResponse();
    HttpFailure failure(CURLcode code) const;
};

HttpClient::Transfer::~Transfer() {
    curl_slist_free_all(headerList);
    if (easy != nullptr) {
        curl_easy_cleanup(easy);
    }
}

// Answering 0 for a piece that has bytes makes curl abort with a write error, which failure() then
// explains from the flags.
size_t HttpClient::Transfer::onBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer.sink) {
        const auto cap = transfer.request.maxStreamedBytes;
        // Tested before the sink sees the piece, so no byte past the cap reaches it: with a cap of
        // 10 and 8 bytes delivered, a piece of 3 would make 11 and is refused whole, while one of
        // 2 still fits.
        if (cap && transfer.response.bodySize + length > *cap) {
            transfer.tooLarge = true;
            return 0;
        }
        if (!transfer.sink(std::string_view(data, length))) {
            transfer.sinkFailed = true;
            return 0;
        }
    } else {
        if (transfer.response.body.size() + length > transfer.maxBodyBytes) {
            transfer.tooLarge = true;
            return 0;
        }
        transfer.response.body.append(data, length);
    }
    transfer.response.bodySize += length;
    return length;
}

size_t HttpClient::Transfer::onHeader(char* data, size_t size, size_t count, void* user) {
    auto& response = static_cast<Transfer*>(user)->response;
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line.rfind("HTTP/", 0) == 0) {
        response.headers.clear();
        // "HTTP/1.1 404 Not Found" has spaces at 8 and 12, so the text starts at 13. "HTTP/2 200"
        // has no second space and leaves it empty. The number itself comes from curl, in
        // finalResponse().
        const auto afterVersion = line.find(' ');
        const auto afterCode = afterVersion == std::string_view::npos
                                   ? afterVersion
                                   : line.find(' ', afterVersion + 1);
        response.statusText = afterCode == std::string_view::npos
                                  ? ""
                                  : std::string(trimmedOws(line.substr(afterCode + 1)));
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t') &&
               !response.headers.empty()) {
        // A line that starts with a blank continues the header before it: "X-A: one" followed by "
        // two" is kept as "one two".
        const auto more = trimmedOws(line);
        if (!more.empty()) {
            response.headers.back().second += " " + std::string(more);
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        // Splits at the first colon, so a value such as 10:20:30 stays whole. The blank line that
        // ends the headers has no colon and is dropped.
        response.headers.emplace_back(std::string(trimmedOws(line.substr(0, colon))),
                                      std::string(trimmedOws(line.substr(colon + 1))));
    }
    return length;
}

// Call it once the request, the sink and the cap are in place: the options depend on them, and
// some keep pointers into this object.
bool HttpClient::Transfer::configure() {
    easy = curl_easy_init();
    if (easy == nullptr) {
        return false;
    }
    setTarget();
    setReceivers();
    setMethodAndBody();
    setHeaders();
    return true;
}

void HttpClient::Transfer::setTarget() {
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Covers the whole transfer, redirects included. Curl would read 0 as no limit, which
    // validate() rules out.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

void HttpClient::Transfer::setReceivers() {
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (sink && request.maxStreamedBytes) {
        // Refused at once when the length is announced, else counted.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(
                             std::min<uint64_t>(*request.maxStreamedBytes, uint64_t(INT64_MAX))));
    }
}

void HttpClient::Transfer::setMethodAndBody() {
    const auto& method = request.method;
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        // Plain POST, so that a 303 turns into a GET as browsers do.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (sendsBody()) {
        // Curl keeps this pointer without copying the bytes, so request.body must stay unchanged
        // until the transfer ends. The explicit size lets the body hold NUL bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
}

void HttpClient::Transfer::setHeaders() {
    HttpHeaders headers = request.headers;
    // curl would add a form content type of its own, and wait for a
    // 100 Continue before large bodies.
    if (sendsBody() && !hasHeader(headers, "Content-Type")) {
        headers.emplace_back("Content-Type", "");
    }
    if (!hasHeader(headers, "Expect")) {
        headers.emplace_back("Expect", "");
    }
    for (const auto& [name, value] : headers) {
        // "Name:" removes a header curl adds; "Name;" sends one that is empty.
        const bool removes = value.empty() && (name == "Content-Type" || name == "Expect") &&
                             !hasHeader(request.headers, name);
        // A POST without headers gives "Content-Type:" and "Expect:", which drop curl's own lines.
        // A caller's X-A gives "X-A: 1" for the value 1 and "X-A;" for an empty one; a
        // Content-Type the caller left empty is likewise sent empty.
        const std::string line = value.empty() ? name + (removes ? ":" : ";") : name + ": " + value;
        headerList = curl_slist_append(headerList, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
}

// An HTTP error status such as 404 still arrives with CURLE_OK and becomes a response; only a
// transfer that broke off becomes a failure.
HttpResult HttpClient::Transfer::result(CURLcode code) {
    if (code == CURLE_OK) {
        return finalResponse();
    }
    return failure(code);
}

HttpResponse HttpClient::Transfer::finalResponse() {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    const char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    response.url = url != nullptr ? url : request.url;
    return std::move(response);
}

HttpFailure HttpClient::Transfer::failure(CURLcode code) const {
    const std::string detail = error[0] != '\0' ? error : curl_easy_strerror(code);
    if (code == CURLE_OPERATION_TIMEDOUT) {
        return {HttpFailure::kTimeout, "the request timed out after " +
                                           std::to_string(request.timeout.count()) +
                                           " ms: " + request.url};
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        return {HttpFailure::kNotAllowed, "only http and https URLs can be fetched: " + detail};
    }
    // A stop by onBody() arrives as a plain write error, so both flags are tested before the
    // general network case. CURLE_FILESIZE_EXCEEDED means the announced length was already over
    // the cap.
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        const uint64_t cap =
            sink && request.maxStreamedBytes ? *request.maxStreamedBytes : uint64_t(maxBodyBytes);
        return {HttpFailure::kTooLarge,
                "the response body is larger than " + std::to_string(cap) + " bytes"};
    }
    if (sinkFailed) {
        return {HttpFailure::kSinkFailed, "the response body could not be stored"};
    }
    return {HttpFailure::kNetwork, detail + ": " + request.url};
}

void HttpClient::Transfer::finish(CURLM* multi, std::unique_ptr<Transfer> transfer,
                                  HttpResult result) {
    // The handle must leave the multi before the destructor cleans it up, and the completion must
    // be moved out before the Transfer holding it is gone.
    curl_multi_remove_handle(multi, transfer->easy);
    auto completion = std::move(transfer->completion);
    transfer.reset();
    completion(std::move(result));
}

HttpClient::HttpClient(size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {
    initialiseCurlOnce();
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    shutDown();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpClient& HttpClient::shared() {
    static HttpClient& client = []() -> HttpClient& {
        static HttpClient instance;
        // Requests still running when the app ends are cancelled, and no
        // completion comes after this step.
        Application::shared().addTerminationStep([](std::function<void()> done) {
            instance.shutDown();
            done();
        });
        return instance;
    }();
    return client;
}

// Only the first URL is checked here; curl holds redirects to the same protocols through
// setTarget().
std::optional<HttpFailure> HttpClient::validate(const HttpRequest& request) {
    if (!startsWithIgnoringCase(request.url, "http://") &&
        !startsWithIgnoringCase(request.url, "https://")) {
        return HttpFailure{HttpFailure::kNotAllowed,
                           "only http and https URLs can be fetched: " + request.url};
    }
    if (!isHeaderValue(request.url)) {
        return HttpFailure{HttpFailure::kInvalid, "the URL holds a line break"};
    }
    if (!isToken(request.method)) {
        return HttpFailure{HttpFailure::kInvalid, "not a valid method: " + request.method};
    }
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || !isHeaderValue(value)) {
            return HttpFailure{HttpFailure::kInvalid, "not a valid header: " + name};
        }
    }
    if (request.timeout.count() <= 0) {
        return HttpFailure{HttpFailure::kInvalid, "the timeout must be positive"};
    }
    return std::nullopt;
}

HttpClient::RequestId HttpClient::start(HttpRequest request, Completion completion,
                                        HttpBodySink sink) {
    // A refused request completes right here, on the caller's thread, before start() returns. Its
    // id is 0, which no queued request gets since nextId_ starts at 1.
    if (auto failure = validate(request)) {
        completion(std::move(*failure));
        return 0;
    }
    RequestId id = 0;
    {
        std::lock_guard guard(lock_);
        // Read under the same lock as the push, so a request is either queued in time for the loop
        // to complete it, or refused below.
        if (!stopping_ && multi_ != nullptr) {
            id = nextId_++;
            incoming_.push_back({id, std::move(request), std::move(completion), std::move(sink)});
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { loop(); });
            }
        }
    }
    // Done outside the lock, since the completion may call start() again and lock_ is not
    // recursive. `completion` is moved from only when an id was given.
    if (id == 0) {
        completion(cancelledFailure());
        return 0;
    }
    // A wake-up sent while the thread is not waiting is kept and ends its next curl_multi_poll()
    // at once.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    return id;
}

// Only records the wish; until the thread acts on it, the request may still complete with its
// normal result.
void HttpClient::cancel(RequestId id) {
    {
        std::lock_guard guard(lock_);
        cancelled_.push_back(id);
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpClient::shutDown() {
    // Taking the thread out under the lock leaves a second call nothing to join. The join itself
    // runs with the lock released, because loop() needs it to see stopping_.
    std::thread thread;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        thread = std::move(thread_);
    }
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
        // From a completion: the loop ends once that completion returns.
        thread.detach();
        return;
    }
    if (thread.joinable()) {
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
        thread.join();
    }
}

void HttpClient::loop() {
    ActiveTransfers active;
    for (;;) {
        std::vector<Pending> added;
        std::vector<RequestId> cancels;
        bool stopping = false;
        {
            // Queues and flag are taken in one step: once stopping_ is seen, start() accepts
            // nothing more, so `added` holds the last requests there can be.
            std::lock_guard guard(lock_);
            added.swap(incoming_);
            cancels.swap(cancelled_);
            stopping = stopping_;
        }
        // New requests go in before cancellations are handled, so a cancel() taken in the same
        // round as its start() finds its transfer. When stopping, they are added just to be
        // cancelled with the rest, so their completions still run.
        startTransfers(std::move(added), active);
        if (stopping) {
            cancelTransfers(idsOf(active), active);
            return;
        }
        cancelTransfers(cancels, active);
        performTransfers(active);
        curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, 1000, nullptr);
    }
}

void HttpClient::startTransfers(std::vector<Pending> added, ActiveTransfers& active) {
    for (auto& pending : added) {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = pending.id;
        transfer->request = std::move(pending.request);
        transfer->completion = std::move(pending.completion);
        transfer->sink = std::move(pending.sink);
        transfer->maxBodyBytes = maxBodyBytes_;
        if (!transfer->configure() ||
            curl_multi_add_handle(static_cast<CURLM*>(multi_), transfer->easy) != CURLM_OK) {
            auto completion = std::move(transfer->completion);
            transfer.reset();
            completion(HttpFailure{HttpFailure::kNetwork, "the request could not be set up"});
            continue;
        }
        active.emplace(pending.id, std::move(transfer));
    }
}

// A copy, because cancelTransfers() erases from `active` while it walks the ids.
std::vector<HttpClient::RequestId> HttpClient::idsOf(const ActiveTransfers& active) {
    std::vector<RequestId> ids;
    for (const auto& entry : active) {
        ids.push_back(entry.first);
    }
    return ids;
}

void HttpClient::cancelTransfers(const std::vector<RequestId>& ids, ActiveTransfers& active) {
    for (const RequestId id : ids) {
        // An id that has completed or is listed twice is not found, so its completion does not run
        // again.
        if (auto found = active.find(id); found != active.end()) {
            auto transfer = std::move(found->second);
            active.erase(found);
            Transfer::finish(static_cast<CURLM*>(multi_), std::move(transfer), cancelledFailure());
        }
    }
}

void HttpClient::performTransfers(ActiveTransfers& active) {
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        Transfer* done = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
        // The message belongs to curl and is gone once the handle is removed, so the code is
        // copied before finish().
        const CURLcode code = message->data.result;
        // startTransfers() files a Transfer under its id once its handle has joined the multi, and
        // both leave together, so a handle reported here has an entry.
        auto found = active.find(done->id);
        auto transfer = std::move(found->second);
        active.erase(found);
        auto result = transfer->result(code);
        Transfer::finish(multi, std::move(transfer), std::move(result));
    }
}

} // namespace vivo
