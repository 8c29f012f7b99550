/*
 * Exposes zipping and unzipping to scripts. invoke() matches the method name and hands a task to
 * runFileTask with the module's worker; the task resolves the script's paths through FileAccess
 * before the zip functions see them.
 */
#include "app/facilities/zip/ZipArchiveModule.h"

#include "app/facilities/files/FileSystemCore.h"
#include "app/facilities/files/FileTask.h"
#include "app/facilities/zip/ZipArchive.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<ZipArchiveModule>
    zipArchiveModuleRegistration(ZipArchiveModule::kModuleName);

using Mode = FileAccess::Mode;

} // namespace

std::vector<MethodRecord> ZipArchiveModule::methodRecords() const {
    // The argument order here must match the read.string(0) and read.string(1) calls in invoke().
    return {{"zip", "zip:(string)sourceFolder zipPath:(string)zipPath"},
            {"unzip", "unzip:(string)zipPath targetFolder:(string)targetFolder"}};
}

void ZipArchiveModule::invoke(const std::string& methodName, const Value& arguments,
                              Promise promise) {
    if (methodName == "zip") {
        // The task captures nothing, so it holds no reference to the module.
        runFileTask(worker_, arguments, std::move(promise), [](const Arguments& read) {
            const auto access = FileAccess::current();
            const auto zipPath = read.string(1);
            zip::zipFolder(access.resolve(read.string(0), Mode::read),
                           FileSystemCore(access).writableTarget(zipPath));
            // Answers the path as the script gave it, not the resolved one.
            return Value(zipPath);
        });
    } else if (methodName == "unzip") {
        runFileTask(worker_, arguments, std::move(promise), [](const Arguments& read) {
            const auto access = FileAccess::current();
            return Value(zip::unzipSafely(access.resolve(read.string(0), Mode::read),
                                          access.resolve(read.string(1), Mode::write)));
        });
    } else {
        // The promise is still whole here, since only a matching branch moves it.
        rejectUnknownMethod(methodName, promise);
    }
}

} // namespace vivo
