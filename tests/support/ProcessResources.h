#pragma once

#include <malloc.h>

#include <cstddef>
#include <filesystem>

namespace vivo::test {

// What a process holds that a leak per run would make grow.
struct ProcessResources {
    size_t descriptors = 0;
    size_t threads = 0;
    size_t heapBytes = 0; // in use, small blocks and mapped ones
};

inline ProcessResources processResources() {
    auto entries = [](const char* folder) {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            (void)entry;
            ++count;
        }
        return count;
    };
    const struct mallinfo2 heap = ::mallinfo2();
    return {entries("/proc/self/fd"), entries("/proc/self/task"), heap.uordblks + heap.hblkhd};
}

} // namespace vivo::test
