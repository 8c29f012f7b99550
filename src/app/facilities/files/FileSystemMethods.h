#pragma once

#include "app/facilities/files/FileSystemCore.h"
#include "app/facilities/files/FileTask.h"
#include "bridge/MethodTable.h"

#include <functional>
#include <string>
#include <vector>

namespace vivo {

// An entry of a file system module's method table: what the method does with
// the app's files, given the call's arguments.
struct FileSystemMethod {
    MethodRecord record;
    std::function<Value(const FileSystemCore&, const Arguments&)> run;
};

// Runs the entry of `table` named `methodName` as a file task on `worker`;
// answers whether there was one.
inline bool runFileSystemMethod(SerialWorker& worker, const std::vector<FileSystemMethod>& table,
                                const std::string& methodName, const Value& arguments,
                                const Promise& promise) {
    const auto* found = findMethod(table, methodName);
    if (found == nullptr) {
        return false;
    }
    runFileTask(worker, arguments, promise, [run = found->run](const Arguments& read) {
        return run(FileSystemCore(FileAccess::current()), read);
    });
    return true;
}

} // namespace vivo
