/*
 * Answers file calls from scripts out of one table that pairs each method's signature with a
 * lambda over FileSystemCore. invoke passes the table to runFileSystemMethod, which finds the
 * entry by name and queues it on the module's worker. The lambda runs there, reading its arguments
 * and option records through the helpers below, and what it returns or throws settles the promise.
 * methodRecords is built from the same table, so the announced methods and the runnable ones stay
 * in step. constants does not go through the worker: it makes the two folders in the call itself.
 */
#include "app/facilities/files/FileSystemLegacyModule.h"

#include "app/facilities/appinfo/AppInfo.h"
#include "app/facilities/files/FileSystemCore.h"
#include "app/facilities/files/FileSystemMethods.h"
#include "app/framework/FileUrl.h"
#include "bridge/MethodTable.h"
#include "bridge/ModuleRegistry.h"
#include "platform/fs/Paths.h"

#include <algorithm>

namespace vivo {

namespace {

const ModuleRegistration<FileSystemLegacyModule>
    fileSystemLegacyModuleRegistration(FileSystemLegacyModule::kModuleName);

// A field of an options record; absent or null gives none, a value of
// another type than `fallback`'s does not fit.
Value option(const Value& options, const char* name, const Value& fallback) {
    if (options.is_null()) {
        return fallback;
    }
    if (!options.is_object()) {
        throw ArgumentError("the options must be a record");
    }
    const auto found = options.find(name);
    if (found == options.end() || found->is_null()) {
        return fallback;
    }
    // A number is let through where the fallback is a boolean, so a script may pass 1 or 0 for
    // true or false. Every other mismatch throws, such as the text "true" for a boolean.
    if (found->type() != fallback.type() && !(fallback.is_boolean() && found->is_number())) {
        throw ArgumentError(std::string("the option ") + name + " must be a " +
                            fallback.type_name());
    }
    return found->is_number() && fallback.is_boolean() ? Value(found->get<double>() != 0) : *found;
}

// Throws on an unknown encoding. The table entries call this before they call the core, so a
// misspelt encoding fails a write before the file is touched.
bool base64Encoding(const Value& options) {
    const auto encoding = option(options, "encoding", "utf8").get<std::string>();
    if (encoding != "utf8" && encoding != "base64") {
        throw ArgumentError("unknown encoding " + encoding + " (utf8 or base64)");
    }
    return encoding == "base64";
}

// A required field, so unlike option() there is no fallback: absent, null or of another type all
// throw. The record is indexed only after contains() has found the name.
std::string field(const Value& record, const char* name) {
    if (!record.is_object() || !record.contains(name) || !record[name].is_string()) {
        throw ArgumentError(std::string("the record must give ") + name + " as a text");
    }
    return record[name].get<std::string>();
}

// Built on the first call and kept from then on. The positions a lambda reads follow the order in
// the signature beside it, so the two must be changed together. Entries with nothing to report
// return null, which resolves the promise.
const std::vector<FileSystemMethod>& legacyMethods() {
    using Core = const FileSystemCore&;
    using Args = const Arguments&;
    static const std::vector<FileSystemMethod> table = {
        {{"readAsStringAsync", "readAsStringAsync:(string)uri options:(object)options"},
         [](Core core, Args read) {
             return Value(base64Encoding(read.at(1)) ? core.readBase64(read.string(0))
                                                     : core.readText(read.string(0)));
         }},
        {{"writeAsStringAsync",
          "writeAsStringAsync:(string)uri contents:(string)contents options:(object)options"},
         [](Core core, Args read) {
             if (base64Encoding(read.at(2))) {
                 core.writeBase64(read.string(0), read.string(1));
             } else {
                 core.writeText(read.string(0), read.string(1));
             }
             return Value(nullptr);
         }},
        {{"getInfoAsync", "getInfoAsync:(string)uri options:(object)options"},
         [](Core core, Args read) { return core.getInfo(read.string(0)); }},
        {{"readDirectoryAsync", "readDirectoryAsync:(string)uri"},
         [](Core core, Args read) { return Value(core.list(read.string(0))); }},
        {{"makeDirectoryAsync", "makeDirectoryAsync:(string)uri options:(object)options"},
         [](Core core, Args read) {
             // Missing parent folders are made only on request here, because the option defaults
             // to false.
             core.makeDirectory(read.string(0),
                                option(read.at(1), "intermediates", false).get<bool>());
             return Value(nullptr);
         }},
        {{"moveAsync", "moveAsync:(object)options"},
         [](Core core, Args read) {
             core.move(field(read.at(0), "from"), field(read.at(0), "to"));
             return Value(nullptr);
         }},
        {{"copyAsync", "copyAsync:(object)options"},
         [](Core core, Args read) {
             core.copy(field(read.at(0), "from"), field(read.at(0), "to"));
             return Value(nullptr);
         }},
        {{"deleteAsync", "deleteAsync:(string)uri options:(object)options"},
         [](Core core, Args read) {
             const auto uri = read.string(0);
             // The removal comes first, and the option is read only when nothing was there. For a
             // missing path, {idempotent: true} resolves with null, while no options at all reject
             // with "E_NOT_FOUND".
             if (!core.remove(uri) && !option(read.at(1), "idempotent", false).get<bool>()) {
                 throw FileFailure("E_NOT_FOUND", "nothing to delete at " + uri);
             }
             return Value(nullptr);
         }},
    };
    return table;
}

// The folder is made before its URL is handed out. The closing slash lets a script append a file
// name directly.
std::string folderUrl(const std::string& folder) {
    fs::createDirectories(folder);
    return fileUrlFromPath(folder) + "/";
}

} // namespace

std::vector<MethodRecord> FileSystemLegacyModule::methodRecords() const {
    return recordsOf(legacyMethods());
}

Value FileSystemLegacyModule::constants() const {
    const auto app = AppInfo::current();
    return {{"documentDirectory", folderUrl(app.documentFolder)},
            {"cacheDirectory", folderUrl(app.cacheFolder)}};
}

void FileSystemLegacyModule::invoke(const std::string& methodName, const Value& arguments,
                                    Promise promise) {
    // False means only that the table has no such name; failures of a method that was found reach
    // the script through the promise. The promise is passed by reference, so it is still usable
    // for the rejection below.
    if (!runFileSystemMethod(worker_, legacyMethods(), methodName, arguments, promise)) {
        rejectUnknownMethod(methodName, promise);
    }
}

} // namespace vivo
