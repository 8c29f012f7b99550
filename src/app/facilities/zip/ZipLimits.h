#pragma once

#include <cstddef>
#include <cstdint>

namespace vivo::zip {

// What extracting one archive may cost. Headers can lie, so the sizes are
// checked on what the central directory declares before anything is written
// and again on the bytes actually written.
struct ExtractionLimits {
    uint64_t maxEntries = 10'000;
    uint64_t maxEntryBytes = uint64_t{1} << 30;
    uint64_t maxTotalBytes = uint64_t{4} << 30;
    // Uncompressed bytes per compressed byte. Entries up to `ratioFreeBytes`
    // are exempt: a small file of one repeated byte compresses that well
    // legitimately, and the total caps what they can add up to.
    uint64_t maxRatio = 1000;
    uint64_t ratioFreeBytes = uint64_t{1} << 20;
    size_t maxNameBytes = 1024;
    size_t maxNameDepth = 64;
};

} // namespace vivo::zip
