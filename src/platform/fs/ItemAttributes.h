#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vivo::fs {

struct ItemAttributes {
    uint64_t size = 0;
    double modifiedSeconds = 0; // since 1970-01-01 00:00:00 UTC, with the fraction
};

// Size and modification time of the item at the path (a link is followed to
// the file the game actually writes); none when they cannot be read.
std::optional<ItemAttributes> itemAttributes(const std::string& path);

} // namespace vivo::fs
