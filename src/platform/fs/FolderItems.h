#pragma once

#include "platform/fs/ItemAttributes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vivo::fs {

struct FolderItem {
    std::string name;
    std::optional<ItemAttributes> attributes; // none when they cannot be read
};

// The entries directly inside a folder whose names pass `accept` (hidden ones
// included, "." and ".." offered like any other name), each with its
// size and modification time read through the open folder (a link is
// followed to the file the game actually writes). A folder that cannot be listed gives no entries.
std::vector<FolderItem> folderItemsNamed(const std::string& path,
                                         bool (*accept)(std::string_view name));

} // namespace vivo::fs
