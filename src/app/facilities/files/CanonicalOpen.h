#pragma once

#include <sys/types.h>

#include <string>

namespace vivo {

// An open descriptor, closed when dropped.
class OwnedFd {
  public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset();

  private:
    int fd_ = -1;
};

// Opens a canonical path (absolute, no "." or "..", no symbolic link in it)
// one component at a time without following any link. A folder swapped for
// a link after the path was checked then makes the open fail with ELOOP or
// ENOTDIR instead of leading elsewhere. `flags` apply to the last component
// (O_NOFOLLOW and O_CLOEXEC are added). Answers an empty OwnedFd and sets
// errno on failure.
OwnedFd openCanonical(const std::string& canonicalPath, int flags, mode_t mode = 0);

// The folder holding a canonical path, opened as above, and the last
// component's name, for the *at calls (mkdirat, unlinkat, renameat, ...).
// The root "/" has no parent: an empty OwnedFd with errno EINVAL.
struct CanonicalParent {
    OwnedFd folder;
    std::string name;
};
CanonicalParent openCanonicalParent(const std::string& canonicalPath);

} // namespace vivo
