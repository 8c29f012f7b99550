/*
 * Turns a script's description into an HttpRequest, hands it to the shared HttpClient and settles
 * the promise from the completion. requestFrom() checks the input first, so a malformed
 * description rejects without starting anything. Ids of started requests are kept in Requests, a
 * block the completions share ownership of, so it lasts as long as they need it even if the module
 * is gone. invalidate() marks that block and cancels the ids it holds. decodeText works on its
 * argument alone and touches none of this state.
 */
#include "app/facilities/fetch/FetchModule.h"

#include "app/facilities/fetch/HttpClient.h"
#include "app/facilities/shared/Base64.h"
#include "app/facilities/shared/LossyUtf8.h"
#include "app/facilities/shared/NumberOption.h"
#include "bridge/ModuleRegistry.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <variant>

namespace vivo {

namespace {

const ModuleRegistration<FetchModule> fetchModuleRegistration(FetchModule::kModuleName);

// The request the script described, or why it cannot be made.
std::variant<HttpRequest, HttpFailure> requestFrom(const Value& arguments) {
    const auto invalid = [](std::string message) {
        return HttpFailure{HttpFailure::kInvalid, std::move(message)};
    };
    if (arguments.size() < 1 || !arguments[0].is_string()) {
        return invalid("fetch needs a URL");
    }
    HttpRequest request;
    request.url = arguments[0].get<std::string>();
    // Options that are absent or not an object become an empty object, so the lookups below need
    // no further checks.
    const Value options =
        arguments.size() > 1 && arguments[1].is_object() ? arguments[1] : Value::object();
    if (const auto method = options.find("method"); method != options.end() && !method->is_null()) {
        if (!method->is_string()) {
            return invalid("the method must be a string");
        }
        request.method = method->get<std::string>();
    }
    // Pairs rather than an object let a name occur more than once and keep the script's order.
    if (const auto headers = options.find("headers"); headers != options.end()) {
        for (const auto& header : *headers) {
            if (!header.is_array() || header.size() != 2 || !header[0].is_string() ||
                !header[1].is_string()) {
                return invalid("headers must be [name, value] pairs of strings");
            }
            request.headers.emplace_back(header[0].get<std::string>(),
                                         header[1].get<std::string>());
        }
    }
    // bodyText wins when both are given, even if it is an empty string, because the test is for
    // its type and not its length.
    if (const auto text = options.find("bodyText"); text != options.end() && text->is_string()) {
        request.body = text->get<std::string>();
    } else if (const auto encoded = options.find("bodyBase64");
               encoded != options.end() && encoded->is_string()) {
        auto bytes = base64::decodeToString(encoded->get<std::string>());
        if (!bytes) {
            return invalid("the body is not base64");
        }
        request.body = std::move(*bytes);
    }
    // Checked after the body is settled, so a GET with an empty bodyText still passes.
    if ((request.method == "GET" || request.method == "HEAD") && !request.body.empty()) {
        return invalid(request.method + " requests cannot have a body");
    }
    std::string error;
    // The result and the error are separate: with neither, the request keeps its own default
    // timeout. The unit is added to the message here because the helper knows only about counts.
    if (const auto timeout = positiveCountOption(options, "timeout", INT32_MAX, error)) {
        request.timeout = std::chrono::milliseconds(*timeout);
    }
    if (!error.empty()) {
        return invalid(error + " of milliseconds");
    }
    return request;
}

// Status text, URL and header values may hold bytes that are not UTF-8, so they are decoded with
// replacement. The body may be binary and crosses as base64.
Value responseRecord(const HttpResponse& response) {
    Value headers = Value::array();
    for (const auto& [name, value] : response.headers) {
        headers.push_back({name, decodeUtf8Lossy(value)});
    }
    return {{"status", response.status},
            {"statusText", decodeUtf8Lossy(response.statusText)},
            {"url", decodeUtf8Lossy(response.url)},
            {"headers", std::move(headers)},
            {"bodyBase64", base64::encode(response.body)}};
}

} // namespace

// The module's requests still in flight, so that invalidate() can cancel them.
struct FetchModule::Requests {
    // Guards the two fields below and also the id that each request shares with its completion.
    std::mutex lock;
    std::set<HttpClient::RequestId> running;
    bool invalidated = false;
};

FetchModule::FetchModule() : requests_(std::make_shared<Requests>()) {}

std::vector<MethodRecord> FetchModule::methodRecords() const {
    return {{"request", "request:(string)url options:(object)options", MethodKind::promise},
            {"decodeText", "decodeText:(string)base64", MethodKind::sync}};
}

void FetchModule::invoke(const std::string& methodName, const Value& arguments, Promise promise) {
    if (methodName == "request") {
        request(arguments, promise);
    } else if (methodName == "decodeText") {
        const auto bytes = arguments.size() > 0 && arguments[0].is_string()
                               ? base64::decodeToString(arguments[0].get<std::string>())
                               : std::nullopt;
        if (!bytes) {
            promise.reject(HttpFailure::kInvalid, "decodeText needs a base64 string");
            return;
        }
        promise.resolve(decodeUtf8Lossy(*bytes));
    } else {
        rejectUnknownMethod(methodName, promise);
    }
}

void FetchModule::request(const Value& arguments, const Promise& promise) {
    auto described = requestFrom(arguments);
    if (auto* failure = std::get_if<HttpFailure>(&described)) {
        promise.reject(failure->code, failure->message);
        return;
    }
    {
        // Once invalidate() has run, new requests are turned away here before reaching the client.
        // The lock is released before start(), since a completion that ran inside it would need
        // the same lock.
        std::lock_guard guard(requests_->lock);
        if (requests_->invalidated) {
            promise.reject(HttpFailure::kCancelled, "the app is ending");
            return;
        }
    }
    // The id is known once start() returns, and the completion may run
    // before that: both sides meet under the lock.
    constexpr HttpClient::RequestId kFinished = UINT64_MAX;
    // Holds 0 until the id is known, then the id, and kFinished once the completion has run. A
    // real id must therefore never be 0 or UINT64_MAX.
    auto id = std::make_shared<HttpClient::RequestId>(0);
    auto completion = [requests = requests_, promise, id](HttpResult result) {
        {
            std::lock_guard guard(requests->lock);
            // A value of 0 means the completion came before the id was recorded, so there is
            // nothing to erase.
            if (*id != 0) {
                requests->running.erase(*id);
            }
            *id = kFinished;
        }
        // The promise is settled after the lock is released, so code it triggers can start another
        // request without deadlock.
        if (auto* response = std::get_if<HttpResponse>(&result)) {
            promise.resolve(responseRecord(*response));
        } else {
            const auto& failure = std::get<HttpFailure>(result);
            promise.reject(failure.code, failure.message);
        }
    };
    const auto started = HttpClient::shared().start(std::move(std::get<HttpRequest>(described)),
                                                    std::move(completion));
    std::lock_guard guard(requests_->lock);
    // If start() returned 7 and the completion has not run, 7 is stored and later erased by it. If
    // the completion ran first, adding 7 now would leave an entry that nothing removes. A 0 is no
    // id to cancel.
    if (*id != kFinished && started != 0) {
        *id = started;
        requests_->running.insert(started);
    }
}

void FetchModule::invalidate() {
    std::set<HttpClient::RequestId> running;
    {
        std::lock_guard guard(requests_->lock);
        requests_->invalidated = true;
        // The ids are moved out so that cancel() runs without the lock: a completion called from
        // within it locks the same mutex. Such a completion may find its id already gone, and
        // erasing it again does nothing.
        running.swap(requests_->running);
    }
    for (const auto id : running) {
        HttpClient::shared().cancel(id);
    }
}

} // namespace vivo
