/*
 * Answers file calls from scripts on the module's own worker, along two paths. Methods that finish
 * within their task sit in a table, and runFileSystemMethod resolves the promise with what the
 * entry returns. A download cannot answer that way, so invoke picks it out by name first and
 * queues a task that builds the request, resolves the target path and hands the promise on to
 * startDownload. On both paths an exception thrown in the task becomes the rejection. A new method
 * belongs in the table unless it settles later.
 */
#include "app/facilities/files/FileSystemModule.h"

#include "app/facilities/appinfo/AppInfo.h"
#include "app/facilities/files/FileDownload.h"
#include "app/facilities/files/FileSystemCore.h"
#include "app/facilities/files/FileSystemMethods.h"
#include "app/facilities/files/FileTask.h"
#include "app/facilities/shared/NumberOption.h"
#include "bridge/MethodTable.h"
#include "bridge/ModuleRegistry.h"
#include "platform/bundle/AppBundle.h"
#include "platform/fs/Paths.h"

#include <algorithm>

namespace vivo {

namespace {

const ModuleRegistration<FileSystemModule>
    fileSystemModuleRegistration(FileSystemModule::kModuleName);

// Built on the first call and then shared by methodRecords and invoke. Each lambda reads its
// arguments by position, in the order of the signature beside it. Methods without a result return
// null so that the promise still resolves.
const std::vector<FileSystemMethod>& methods() {
    using Core = const FileSystemCore&;
    using Args = const Arguments&;
    static const std::vector<FileSystemMethod> table = {
        {{"readText", "readText:(string)path"},
         [](Core core, Args read) { return Value(core.readText(read.string(0))); }},
        {{"readBase64", "readBase64:(string)path"},
         [](Core core, Args read) { return Value(core.readBase64(read.string(0))); }},
        {{"writeText", "writeText:(string)path text:(string)text"},
         [](Core core, Args read) {
             core.writeText(read.string(0), read.string(1));
             return Value(nullptr);
         }},
        {{"writeBase64", "writeBase64:(string)path base64:(string)base64"},
         [](Core core, Args read) {
             core.writeBase64(read.string(0), read.string(1));
             return Value(nullptr);
         }},
        {{"getInfo", "getInfo:(string)path"},
         [](Core core, Args read) { return core.getInfo(read.string(0)); }},
        {{"list", "list:(string)path"},
         [](Core core, Args read) { return Value(core.list(read.string(0))); }},
        {{"makeDirectory", "makeDirectory:(string)path"},
         [](Core core, Args read) {
             // The signature offers no option for this, so missing parent folders are made in
             // every case.
             core.makeDirectory(read.string(0), /*intermediates=*/true);
             return Value(nullptr);
         }},
        {{"move", "move:(string)from to:(string)to"},
         [](Core core, Args read) {
             core.move(read.string(0), read.string(1));
             return Value(nullptr);
         }},
        {{"copy", "copy:(string)from to:(string)to"},
         [](Core core, Args read) {
             core.copy(read.string(0), read.string(1));
             return Value(nullptr);
         }},
        {{"delete", "delete:(string)path"},
         [](Core core, Args read) { return Value(core.remove(read.string(0))); }},
    };
    return table;
}

// download(url, path, {headers, timeout, maxSize}) answers when the transfer
// ends, not when the worker is done with it. A server decides how much it
// sends, so a download is capped unless the script sets a cap of its own.
constexpr uint64_t kDefaultDownloadMaxSize = uint64_t{2} << 30;
// Kept out of the table because a table entry's return value resolves the promise at once. invoke
// compares against this record's name, and methodRecords adds it to the list.
const MethodRecord kDownload{"download",
                             "download:(string)url path:(string)path options:(object)options"};

// Turns the call's arguments into a checked request. Options that do not fit throw ArgumentError,
// which rejects with "E_INVALID"; a request the client refuses throws FileFailure with the
// client's own code.
HttpRequest downloadRequest(const Arguments& read) {
    HttpRequest request;
    request.url = read.string(0);
    const Value& options = read.at(2);
    if (options.is_object() && options.contains("headers")) {
        const Value& headers = options["headers"];
        if (!headers.is_object()) {
            throw ArgumentError("headers must be an object of strings");
        }
        for (const auto& [name, value] : headers.items()) {
            if (!value.is_string()) {
                throw ArgumentError("the header " + name + " must be a string");
            }
            request.headers.emplace_back(name, value.get<std::string>());
        }
    }
    // Both number options report through this one text, which is checked after the second read. If
    // it is set, the throw discards the request along with any timeout or cap already stored in
    // it.
    std::string error;
    // Milliseconds, at most INT32_MAX, which is 2,147,483,647 or nearly 25 days. Without the
    // option the request keeps its own default.
    if (const auto timeout = positiveCountOption(options, "timeout", INT32_MAX, error)) {
        request.timeout = std::chrono::milliseconds(*timeout);
    }
    // Without maxSize the cap is 2 << 30 = 2,147,483,648 bytes, or 2 GiB.
    request.maxStreamedBytes =
        positiveCountOption(options, "maxSize", INT64_MAX, error).value_or(kDefaultDownloadMaxSize);
    if (!error.empty()) {
        throw ArgumentError(error);
    }
    // Checked before invoke resolves the target path, so a refused request never gets as far as
    // the file system.
    if (const auto failure = HttpClient::validate(request)) {
        throw FileFailure(failure->code, failure->message);
    }
    return request;
}

} // namespace

std::vector<MethodRecord> FileSystemModule::methodRecords() const {
    auto records = recordsOf(methods());
    // recordsOf gives only the table's methods, so the download has to be added for scripts to
    // learn of it.
    records.push_back(kDownload);
    return records;
}

Value FileSystemModule::constants() const {
    const auto app = AppInfo::current();
    // Both folders are made before their paths are given out, so a script can write into them
    // without making them first.
    fs::createDirectories(app.documentFolder);
    fs::createDirectories(app.cacheFolder);
    const auto resources = AppBundle::current()->resourcePath();
    return {{"documentDirectory", app.documentFolder},
            {"cacheDirectory", app.cacheFolder},
            {"resourceDirectory", resources ? Value(*resources) : Value(nullptr)}};
}

void FileSystemModule::invoke(const std::string& methodName, const Value& arguments,
                              Promise promise) {
    // Must come before the table lookup, which has no entry for this name and would end in the
    // unknown-method rejection.
    if (methodName == kDownload.jsName) {
        runFileTaskSettling(
            worker_, arguments, std::move(promise),
            [](const Arguments& read, const Promise& settle) {
                // The request is built first, so when both the options and the path are wrong, the
                // script hears about the options.
                auto request = downloadRequest(read);
                const auto target =
                    FileSystemCore(FileAccess::current()).writableTarget(read.string(1));
                // From here the promise is startDownload's to settle; this task returns without
                // resolving it.
                startDownload(std::move(request), target, settle);
            });
        // The promise was moved into the task above, so nothing after this point may use it.
        return;
    }
    if (!runFileSystemMethod(worker_, methods(), methodName, arguments, promise)) {
        rejectUnknownMethod(methodName, promise);
    }
}

} // namespace vivo
