/*
 * Converts a stat record into plain values.
 */
#include "platform/fs/ItemAttributes.h"

#include <sys/stat.h>

namespace vivo::fs {

ItemAttributes itemAttributesFrom(const struct stat& info) {
    ItemAttributes attributes;
    attributes.size = static_cast<uint64_t>(info.st_size);
    // Seconds and nanoseconds are joined: 2 s and 500,000,000 ns give 2.5.
    attributes.modifiedSeconds =
        static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    return attributes;
}

} // namespace vivo::fs
