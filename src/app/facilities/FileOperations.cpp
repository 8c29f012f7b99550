/*
 * Does the file work on paths its callers have already resolved, and turns system errors into
 * FileFailure codes. File contents are replaced through PendingFile: bytes go to a temporary file
 * beside the target, which is renamed over it only once complete, so a failure midway leaves the
 * old file as it was. Moves and copies pass checkTransfer first and then share copyChecked. Links
 * are looked at as links, not followed, in the last part of a path.
 */
#include "app/facilities/FileOperations.h"

#include "app/facilities/FileAccess.h"
#include "platform/fs/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vivo::files {

namespace {

// Maps errno to the code callers see; whatever is not listed stays E_IO. ELOOP is what open() with
// O_NOFOLLOW reports for a link, hence E_NOT_ALLOWED.
[[noreturn]] void fail(int error, const std::string& what, const std::string& path) {
    std::string code = "E_IO";
    switch (error) {
    case ENOENT:
        code = "E_NOT_FOUND";
        break;
    case EEXIST:
    case ENOTEMPTY:
        code = "E_EXISTS";
        break;
    case ELOOP:
        code = "E_NOT_ALLOWED";
        break;
    case EISDIR:
    case ENOTDIR:
        code = "E_INVALID";
        break;
    default:
        break;
    }
    throw FileFailure(code, what + " " + path + ": " + std::strerror(error));
}

// Owns the descriptor and closes it on every way out, exceptions included; a negative one is left
// alone.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// False means nothing is there, which includes a path leading through something that is not a
// folder (ENOTDIR). Other errors, such as a denied lookup, throw, so they are not mistaken for
// absence.
bool lstatPath(const std::string& path, struct stat* status) {
    if (::lstat(path.c_str(), status) == 0) {
        return true;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
    fail(errno, "cannot look at", path);
}

// write() may take fewer bytes than asked or be interrupted by a signal, so it goes on from where
// the last call stopped until nothing is left.
void writeAll(int fd, const char* data, size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, "cannot write", path);
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

int openForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(errno, "cannot open", path);
    }
    return fd;
}

// Fills a temporary file beside `path` through `fill` and renames it over
// `path`.
template <typename Fill> void replaceAtomically(const std::string& path, Fill fill) {
    // If `fill` throws, commit() is not reached and the destructor of `pending` removes the
    // temporary file.
    PendingFile pending(path);
    fill(pending.fd(), pending.temporaryPath());
    pending.commit();
}

void copyFileAtomically(const std::string& from, const std::string& to) {
    // Opened before the temporary file is made, so an unreadable source fails without touching the
    // destination's folder.
    FileDescriptor source(openForReading(from));
    replaceAtomically(to, [&](int fd, const std::string& temporary) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t count = ::read(source.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                fail(errno, "cannot read", from);
            }
            if (count == 0) {
                return;
            }
            writeAll(fd, buffer, static_cast<size_t>(count), temporary);
        }
    });
}

// Uses lstat, so a link in the folder's place is refused even when it leads to a folder.
void requireFolderFor(const std::string& path) {
    struct stat status {};
    const auto folder = fs::deletingLastPathComponent(path);
    if (!lstatPath(folder, &status)) {
        throw FileFailure("E_NOT_FOUND", "no folder " + folder);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw FileFailure("E_INVALID", folder + " is not a folder");
    }
}

// Source and destination of a move or copy: the source exists, the
// destination's folder exists, and nothing but a file in place of a file is
// in the way.
struct stat checkTransfer(const std::string& from, const std::string& to) {
    struct stat source {};
    if (!lstatPath(from, &source)) {
        throw FileFailure("E_NOT_FOUND", "no file or folder " + from);
    }
    if (from == to) {
        throw FileFailure("E_INVALID", from + " is both source and destination");
    }
    // A recursive copy into its own subfolder would keep meeting what it has just written.
    if (S_ISDIR(source.st_mode) && FileAccess::isWithin(to, from)) {
        throw FileFailure("E_INVALID", "cannot put the folder " + from + " inside itself");
    }
    requireFolderFor(to);
    struct stat target {};
    // Only a regular file may replace a regular file. A folder onto an existing folder, or
    // anything onto a link, is refused with E_EXISTS.
    if (lstatPath(to, &target) && !(S_ISREG(source.st_mode) && S_ISREG(target.st_mode))) {
        throw FileFailure("E_EXISTS", to + " is in the way");
    }
    return source;
}

// `source` is the status checkTransfer returned. Regular files take the atomic way; everything
// else is copied in place, with links inside a folder copied as links.
void copyChecked(const std::string& from, const struct stat& source, const std::string& to) {
    if (S_ISREG(source.st_mode)) {
        copyFileAtomically(from, to);
        return;
    }
    std::error_code error;
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::copy_symlinks,
                          error);
    if (error) {
        // A copy broken off midway is taken away again; checkTransfer has seen to it that nothing
        // stood at `to` before.
        std::filesystem::remove_all(to, error);
        fail(error.value() ? error.value() : EIO, "cannot copy " + from + " to", to);
    }
}

} // namespace

PendingFile::PendingFile(const std::string& path) : path_(path) {
    struct stat existing {};
    const bool exists = lstatPath(path, &existing);
    if (exists && S_ISDIR(existing.st_mode)) {
        throw FileFailure("E_INVALID", path + " is a folder");
    }
    const auto folder = fs::deletingLastPathComponent(path);
    // The temporary file shares the target's folder because rename() works only within one file
    // system. For "notes.txt" the pattern is ".notes.txt.XXXXXX", and mkostemp writes the chosen
    // name back into temporary_.
    temporary_ = fs::appendPathComponent(folder, "." + fs::lastPathComponent(path) + ".XXXXXX");
    // Made exclusively, so no link is followed.
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail(errno, "cannot write into", folder);
    }
    // mkostemp makes the file readable by its owner only. A replaced regular file passes on its
    // permission bits, and a new one gets 0644; fchmod applies them without the umask.
    const mode_t mode = exists && S_ISREG(existing.st_mode) ? existing.st_mode & 07777 : 0644;
    if (::fchmod(fd_, mode) != 0) {
        // The destructor does not run when a constructor throws, so the file is closed and removed
        // by hand; errno is saved first because those calls may change it.
        const int error = errno;
        ::close(fd_);
        ::unlink(temporary_.c_str());
        fail(error, "cannot set the mode of", temporary_);
    }
}

PendingFile::~PendingFile() {
    // Also cleans up after a commit() that threw, where fd_ is already -1 and only the name is
    // left to remove.
    if (!committed_) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        ::unlink(temporary_.c_str());
    }
}

void PendingFile::write(std::string_view bytes) {
    writeAll(fd_, bytes.data(), bytes.size(), temporary_);
}

// Syncs, closes, then renames, in that order, so the final name does not come to stand for data
// that has not reached the disk. The first error is the one reported. Call it once, after the last
// write().
void PendingFile::commit() {
    // Closed now, so a failing close (a full disk reported late) is seen.
    int error = ::fsync(fd_) == 0 ? 0 : errno;
    if (::close(fd_) != 0 && error == 0) {
        error = errno;
    }
    // Set before any throw, so the destructor does not close a number that may by then belong to
    // another file.
    fd_ = -1;
    if (error != 0) {
        fail(error, "cannot write", temporary_);
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail(errno, "cannot replace", path_);
    }
    committed_ = true;
}

// Reads until read() returns 0 instead of relying on the size from fstat, so a file that grows or
// shrinks meanwhile does no harm to the loop.
std::string readFile(const std::string& path) {
    FileDescriptor fd(openForReading(path));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        fail(errno, "cannot look at", path);
    }
    // Opening a folder read-only succeeds, so it has to be caught here to get a clear message.
    if (S_ISDIR(status.st_mode)) {
        throw FileFailure("E_INVALID", path + " is a folder");
    }
    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail(errno, "cannot read", path);
        }
        if (count == 0) {
            return contents;
        }
        contents.append(buffer, static_cast<size_t>(count));
    }
}

void writeFileAtomically(const std::string& path, const std::string& bytes) {
    replaceAtomically(path, [&](int fd, const std::string& temporary) {
        writeAll(fd, bytes.data(), bytes.size(), temporary);
    });
}

ItemInfo itemInfo(const std::string& path) {
    struct stat status {};
    ItemInfo info;
    // A link here is one that leads nowhere (the path is canonical): nothing.
    if (!lstatPath(path, &status) || S_ISLNK(status.st_mode)) {
        return info;
    }
    info.exists = true;
    info.isDirectory = S_ISDIR(status.st_mode);
    info.size = static_cast<uint64_t>(status.st_size);
    // Seconds since the epoch with a fraction: 100 s and 250000000 ns give 100.25.
    info.modificationTime = static_cast<double>(status.st_mtim.tv_sec) +
                            static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    return info;
}

std::vector<std::string> listFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(errno, "cannot list", path);
    }
    // On success the stream owns fd and closedir() closes it; on failure fd is still ours to
    // close.
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        const int error = errno;
        ::close(fd);
        fail(error, "cannot list", path);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(folder);
    // readdir() gives no particular order; sorting by bytes makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// A folder that is already there counts as success. Without `withParents` a missing parent fails
// with E_NOT_FOUND.
void makeFolder(const std::string& path, bool withParents) {
    struct stat status {};
    if (lstatPath(path, &status)) {
        if (!S_ISDIR(status.st_mode)) {
            throw FileFailure("E_EXISTS", path + " exists and is not a folder");
        }
        return;
    }
    if (withParents) {
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error) {
            fail(error.value(), "cannot make the folder", path);
        }
        return;
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        fail(errno, "cannot make the folder", path);
    }
}

void movePath(const std::string& from, const std::string& to) {
    const auto source = checkTransfer(from, to);
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return;
    }
    // EXDEV means the two paths lie on different file systems, where a rename is impossible. The
    // source is deleted only after copyChecked returns, since it throws on failure.
    if (errno != EXDEV) {
        fail(errno, "cannot move " + from + " to", to);
    }
    copyChecked(from, source, to);
    deletePath(from);
}

void copyPath(const std::string& from, const std::string& to) {
    copyChecked(from, checkTransfer(from, to), to);
}

// False when there was nothing to delete. remove_all takes a link itself away and leaves what it
// points to.
bool deletePath(const std::string& path) {
    struct stat status {};
    if (!lstatPath(path, &status)) {
        return false;
    }
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) {
        fail(error.value(), "cannot delete", path);
    }
    return true;
}

} // namespace vivo::files
