#pragma once

#include "app/facilities/files/FileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace vivo::test {

// A link at `link` leading, through a second link, to a folder below
// `outside` whose full path is longer than PATH_MAX. realpath() cannot
// resolve `link` (ENAMETOOLONG) while the kernel follows it: the folder
// holds "secret" with "outside bytes". remove() takes the deep folders away
// (std::filesystem cannot, their paths being too long).
struct LongLinkChain {
    std::string top;

    void remove() const { vivo::files::deletePath(top); }
};

inline LongLinkChain linkPastPathMax(const std::string& outside, const std::string& link) {
    // 18 levels of 250 bytes: the first link names the 14th level's "next"
    // (under 4095 bytes), which names the last four levels.
    constexpr int kLevels = 18;
    constexpr int kSecondLinkAt = 13;
    const auto levelName = [](int index) { return std::string(250, 'L') + std::to_string(index); };
    int folder = ::open(outside.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string firstTarget = outside;
    std::string secondTarget;
    bool made = folder >= 0;
    for (int index = 0; made && index < kLevels; ++index) {
        const auto name = levelName(index);
        made = ::mkdirat(folder, name.c_str(), 0755) == 0;
        const int next = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        if (index <= kSecondLinkAt) {
            firstTarget += "/" + name;
        } else {
            secondTarget += (secondTarget.empty() ? "" : "/") + name;
        }
    }
    if (made) {
        const int secret = ::openat(folder, "secret", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string bytes = "outside bytes";
        made = secret >= 0 &&
               ::write(secret, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(secret);
    }
    ::close(folder);
    made = made && ::symlink(secondTarget.c_str(), (firstTarget + "/next").c_str()) == 0 &&
           ::symlink((firstTarget + "/next").c_str(), link.c_str()) == 0;
    if (!made) {
        throw std::runtime_error("cannot make the long link chain");
    }
    return {outside + "/" + levelName(0)};
}

} // namespace vivo::test
