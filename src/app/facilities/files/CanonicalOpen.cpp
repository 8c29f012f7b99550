/*
 * Opens files by walking their path folder by folder, so that no symbolic link is followed on the
 * way. walkToParent() does the walk and leaves the last name to its callers: openCanonical() opens
 * it relative to the folder, and openCanonicalParent() hands both back. Failures come as an empty
 * descriptor with the reason in errno.
 */
#include "app/facilities/files/CanonicalOpen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vivo {

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep -1.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int OwnedFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void OwnedFd::reset() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

namespace {

// Walks `path` from "/" through its folders, each opened O_PATH|O_NOFOLLOW,
// and answers the descriptor of the folder holding `name`.
OwnedFd walkToParent(const std::string& path, std::string& name) {
    if (path.empty() || path.front() != '/') {
        errno = EINVAL;
        return {};
    }
    OwnedFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    size_t start = 1;
    for (;;) {
        const size_t end = path.find('/', start);
        if (end == std::string::npos) {
            // "/a/b/c" ends with the folder b open and the name "c"; "/a/" gives an empty name,
            // which the callers must refuse.
            name = path.substr(start);
            break;
        }
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == "." || component == "..") {
            errno = EINVAL;
            return {};
        }
        OwnedFd next(::openat(folder.get(), component.c_str(),
                              O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return {};
        }
        // Closes the folder above, which the walk no longer needs.
        folder = std::move(next);
    }
    if (name == "." || name == "..") {
        errno = EINVAL;
        return {};
    }
    return folder;
}

} // namespace

OwnedFd openCanonical(const std::string& canonicalPath, int flags, mode_t mode) {
    if (canonicalPath == "/") {
        return OwnedFd(::open("/", flags | O_CLOEXEC, mode));
    }
    std::string name;
    const OwnedFd folder = walkToParent(canonicalPath, name);
    if (!folder) {
        return {};
    }
    if (name.empty()) { // a trailing "/"
        errno = EINVAL;
        return {};
    }
    return OwnedFd(::openat(folder.get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

CanonicalParent openCanonicalParent(const std::string& canonicalPath) {
    CanonicalParent parent;
    if (canonicalPath == "/") {
        errno = EINVAL;
        return parent;
    }
    parent.folder = walkToParent(canonicalPath, parent.name);
    if (parent.folder && parent.name.empty()) {
        // Reset before errno is set, so that closing the folder cannot overwrite the reason.
        parent.folder.reset();
        errno = EINVAL;
    }
    return parent;
}

} // namespace vivo
