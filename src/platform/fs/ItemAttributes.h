#pragma once

#include <cstdint>

struct stat;

namespace vivo::fs {

struct ItemAttributes {
    uint64_t size = 0;
    double modifiedSeconds = 0; // since 1970-01-01 00:00:00 UTC, with the fraction
};

// Size and modification time of an item as stat reported them.
ItemAttributes itemAttributesFrom(const struct stat& info);

} // namespace vivo::fs
