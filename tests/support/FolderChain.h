#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace vivo::test {

// A chain of folders "d/d/d/..." below a folder, with a file "leaf" holding
// "bottom" at the bottom, as a hostile process would make it: one mkdirat at
// a time, since its paths soon pass PATH_MAX. Nothing that works on paths
// (std::filesystem included) can remove it; removeFolderChain does.

inline void makeFolderChain(const std::string& folder, size_t levels) {
    ::mkdir(folder.c_str(), 0755);
    int current = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t level = 0; current >= 0 && level < levels; ++level) {
        const int next = ::mkdirat(current, "d", 0755) == 0
                             ? ::openat(current, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(current);
        current = next;
    }
    const int leaf =
        current >= 0 ? ::openat(current, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
    const bool written = leaf >= 0 && ::write(leaf, "bottom", 6) == 6;
    ::close(leaf);
    ::close(current);
    if (!written) {
        throw std::runtime_error("cannot make the folder chain below " + folder);
    }
}

// How many "d" folders lie below `folder`, one below the other.
inline size_t folderChainDepth(const std::string& folder) {
    int current = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t levels = 0;
    for (;;) {
        const int next = ::openat(current, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        if (next < 0) {
            return levels;
        }
        current = next;
        ++levels;
    }
}

// Removes the chain below `folder`, lifting each level's "d" into `folder`
// before removing the emptied one: one descriptor, whatever the depth.
inline void removeFolderChain(const std::string& folder) {
    const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (;;) {
        const int level = ::openat(top, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (level < 0) {
            break;
        }
        ::unlinkat(level, "leaf", 0);
        const bool lifted = ::renameat(level, "d", top, "lifted") == 0;
        ::close(level);
        ::unlinkat(top, "d", AT_REMOVEDIR);
        if (!lifted || ::renameat(top, "lifted", top, "d") != 0) {
            break;
        }
    }
    ::close(top);
}

} // namespace vivo::test
