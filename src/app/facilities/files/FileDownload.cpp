/*
 * Streams an HTTP response body into a pending file and settles a promise with the outcome. The
 * data callback and the completion callback share that file, so it lives until both are released;
 * dropped uncommitted, it removes its temporary file. Only a 2xx answer reaches the commit, and
 * the promise resolves after it.
 */
#include "app/facilities/files/FileDownload.h"

#include "app/facilities/files/FileAccess.h"
#include "app/facilities/files/FileOperations.h"
#include "app/facilities/shared/LossyUtf8.h"

#include <cctype>
#include <memory>

namespace vivo {

namespace {

// Names in lower case; a repeated header's values joined by ", ".
Value headerRecord(const HttpHeaders& headers) {
    Value record = Value::object();
    for (const auto& [name, value] : headers) {
        std::string key = decodeUtf8Lossy(name);
        for (char& c : key) {
            // tolower is undefined for negative values, and a UTF-8 byte above 127 may be negative
            // as a plain char, hence the unsigned cast.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto text = decodeUtf8Lossy(value);
        if (record.contains(key)) {
            // Values keep the order they came in: "a" then "b" under one name gives "a, b".
            record[key] = record[key].get<std::string>() + ", " + text;
        } else {
            record[key] = text;
        }
    }
    return record;
}

} // namespace

void startDownload(HttpRequest request, const std::string& target, Promise promise) {
    // The client's thread alone writes, commits and drops the file.
    auto file = std::make_shared<files::PendingFile>(target);
    // Copied before the request is moved away, for the status message.
    const auto url = request.url;
    HttpClient::shared().start(
        std::move(request),
        [file, promise, url](HttpResult result) {
            if (const auto* failure = std::get_if<HttpFailure>(&result)) {
                promise.reject(failure->code, failure->message);
                return;
            }
            const auto& response = std::get<HttpResponse>(result);
            if (response.status < 200 || response.status > 299) {
                promise.reject("E_HTTP", "the download of " + url + " was answered with status " +
                                             std::to_string(response.status));
                return;
            }
            try {
                file->commit();
            } catch (const FileFailure& failure) {
                promise.reject(failure.code(), failure.what());
                return;
            }
            promise.resolve({{"status", response.status},
                             {"headers", headerRecord(response.headers)},
                             {"size", response.bodySize}});
        },
        [file](std::string_view bytes) {
            // A failed write becomes false here, so no FileFailure is thrown into the client's
            // code.
            try {
                file->write(bytes);
                return true;
            } catch (const FileFailure&) {
                return false;
            }
        });
}

} // namespace vivo
