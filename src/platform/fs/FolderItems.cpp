/*
 * Lists one folder in a single pass, filtering by name first so that rejected entries cost no stat
 * call.
 */
#include "platform/fs/FolderItems.h"

#include <dirent.h>
#include <sys/stat.h>

namespace vivo::fs {

std::vector<FolderItem> folderItemsNamed(const std::string& path,
                                         bool (*accept)(std::string_view name)) {
    std::vector<FolderItem> items;
    DIR* folder = path.empty() ? nullptr : ::opendir(path.c_str());
    if (folder == nullptr) {
        return items;
    }
    // Relative to the open folder: no path to build, no second lookup of it.
    const int descriptor = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (!accept(entry->d_name)) {
            continue;
        }
        FolderItem& item = items.emplace_back();
        // Copied now, because the next readdir may overwrite the entry.
        item.name = entry->d_name;
        struct stat info {};
        // Flag 0 follows links, so a dangling link fails here and its item stays listed without
        // attributes.
        if (::fstatat(descriptor, entry->d_name, &info, 0) == 0) {
            item.attributes = itemAttributesFrom(info);
        }
    }
    ::closedir(folder);
    return items;
}

} // namespace vivo::fs
