/*
 * Collects the entry names of one folder in a single pass, with no sorting and no stat calls.
 */
#include "platform/fs/FolderListing.h"

#include <dirent.h>

#include <cstring>

namespace vivo::fs {

std::vector<std::string> folderEntryNames(const std::string& path) {
    std::vector<std::string> names;
    DIR* folder = path.empty() ? nullptr : ::opendir(path.c_str());
    if (folder == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        // Copied now, because the next readdir may overwrite the entry.
        names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    return names;
}

} // namespace vivo::fs
