#pragma once

#include <string>
#include <vector>

namespace vivo::fs {

// The names of the entries directly inside a folder, hidden ones included and
// "." and ".." left out, in the order the file system gives them. A folder
// that cannot be listed gives no names.
std::vector<std::string> folderEntryNames(const std::string& path);

} // namespace vivo::fs
