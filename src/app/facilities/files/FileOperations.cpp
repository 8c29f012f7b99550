#include "app/facilities/files/FileOperations.h"

#include "app/facilities/files/FileAccess.h"
#include "app/facilities/files/FolderWalk.h"
#include "app/facilities/files/TemporaryName.h"
#include "platform/fs/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace vivo::files {

namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::string& path) {
    throw FileFailure::fromErrno(error, what, path);
}

// A folder along a canonical path that is no folder now was swapped for a
// link (or a file) after the check: refused rather than followed.
[[noreturn]] void failToReach(int error, const std::string& path) {
    if (error == ELOOP || error == ENOTDIR) {
        throw FileFailure("E_NOT_ALLOWED",
                          "cannot reach " + path + " without following a link or a non-folder");
    }
    fail(error, "cannot reach", path);
}

// The folder holding `path`, opened confined, and the last name; none when
// a folder along the way is missing.
std::optional<CanonicalParent> parentIfThere(const std::string& path) {
    auto parent = openCanonicalParent(path);
    if (parent.folder) {
        return parent;
    }
    if (errno == ENOENT) {
        return std::nullopt;
    }
    failToReach(errno, path);
}

CanonicalParent parentOf(const std::string& path) {
    auto parent = parentIfThere(path);
    if (!parent) {
        throw FileFailure("E_NOT_FOUND", "no folder " + fs::deletingLastPathComponent(path));
    }
    return std::move(*parent);
}

// What `name` in `folder` is, links not followed; none when nothing is there.
std::optional<struct stat> statusAt(int folder, const std::string& name, const std::string& path) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return status;
    }
    if (errno == ENOENT) {
        return std::nullopt;
    }
    fail(errno, "cannot look at", path);
}

OwnedFd openAt(int folder, const std::string& name, int flags, const std::string& what,
               const std::string& path, mode_t mode = 0) {
    OwnedFd fd(::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) {
        fail(errno, what, path);
    }
    return fd;
}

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

// Reads `from` to its end, handing each piece to `take`.
template <typename Take> void readAll(int from, const std::string& path, Take take) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail(errno, "cannot read", path);
        }
        if (count == 0) {
            return;
        }
        take(buffer, static_cast<size_t>(count));
    }
}

// `name` in `folder` opened for reading, when it is a regular file. A FIFO,
// socket or device is refused before it is opened (opening some has effects),
// and the descriptor is checked again in case the entry changed in between;
// O_NONBLOCK keeps even that open from waiting for a FIFO's writer.
OwnedFd openRegularAt(int folder, const std::string& name, const std::string& path,
                      struct stat& status) {
    if (const auto before = statusAt(folder, name, path); before && !S_ISREG(before->st_mode) &&
                                                          !S_ISDIR(before->st_mode) &&
                                                          !S_ISLNK(before->st_mode)) {
        throw FileFailure("E_INVALID", path + " is not a regular file");
    }
    auto fd = openAt(folder, name, O_RDONLY | O_NONBLOCK, "cannot open", path);
    if (::fstat(fd.get(), &status) != 0) {
        fail(errno, "cannot look at", path);
    }
    if (S_ISDIR(status.st_mode)) {
        throw FileFailure("E_INVALID", path + " is a folder");
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileFailure("E_INVALID", path + " is not a regular file");
    }
    return fd;
}

void copyBytes(int from, int to, const std::string& source, const std::string& target) {
    readAll(from, source, [&](const char* data, size_t size) { writeAll(to, data, size, target); });
}

void unlinkAt(int folder, const std::string& name, bool isFolder, const std::string& path) {
    if (::unlinkat(folder, name.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
        fail(errno, "cannot delete", path);
    }
}

// Removes what a walked folder holds, each folder once it is empty.
class Remover : public FolderVisitor {
  public:
    explicit Remover(const FolderWalk& walk) : walk_(walk) {}

    OwnedFd enterFolder(int parent, const std::string& name, const struct stat&) override {
        return openAt(parent, name, O_RDONLY | O_DIRECTORY, "cannot delete", walk_.pathOf(name));
    }
    void leaveFolder(int parent, const std::string& name, int) override {
        remove(parent, name, true);
    }
    void visitItem(int parent, const std::string& name, const struct stat&) override {
        remove(parent, name, false);
    }

  private:
    // The path is joined only for a failure's message.
    void remove(int parent, const std::string& name, bool isFolder) const {
        if (::unlinkat(parent, name.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
            fail(errno, "cannot delete", walk_.pathOf(name));
        }
    }

    const FolderWalk& walk_;
};

// Removes `name` in `folder`, what it holds first; a link is removed itself.
void removeAt(int folder, const std::string& name, const struct stat& status,
              const std::string& path) {
    const bool isFolder = S_ISDIR(status.st_mode);
    if (isFolder) {
        const auto opened = openAt(folder, name, O_RDONLY | O_DIRECTORY, "cannot delete", path);
        FolderWalk walk(opened.get(), path);
        Remover remover(walk);
        walk.run(remover);
    }
    unlinkAt(folder, name, isFolder, path);
}

// A copy of `name` in `from` as `targetName` in `to`, made anew, for all but
// folders: files with their bytes, links as links.
void copyItemAt(int from, const std::string& name, const struct stat& status, int to,
                const std::string& targetName, const std::string& source,
                const std::string& target) {
    const mode_t mode = status.st_mode & 07777;
    if (S_ISREG(status.st_mode)) {
        struct stat opened {};
        const auto reading = openRegularAt(from, name, source, opened);
        const auto writing =
            openAt(to, targetName, O_WRONLY | O_CREAT | O_EXCL, "cannot copy to", target, mode);
        copyBytes(reading.get(), writing.get(), source, target);
    } else if (S_ISLNK(status.st_mode)) {
        char destination[PATH_MAX];
        const ssize_t size = ::readlinkat(from, name.c_str(), destination, sizeof destination);
        if (size < 0 || static_cast<size_t>(size) == sizeof destination) {
            fail(size < 0 ? errno : ENAMETOOLONG, "cannot read the link", source);
        }
        const std::string link(destination, static_cast<size_t>(size));
        if (::symlinkat(link.c_str(), to, targetName.c_str()) != 0) {
            fail(errno, "cannot copy to", target);
        }
    } else {
        throw FileFailure("E_INVALID", "cannot copy the special file " + source);
    }
}

// A folder made anew, opened; writable by its owner until its mode is set.
OwnedFd makeFolderCopy(int to, const std::string& name, const std::string& target) {
    if (::mkdirat(to, name.c_str(), S_IRWXU) != 0) {
        fail(errno, "cannot copy to", target);
    }
    return openAt(to, name, O_RDONLY | O_DIRECTORY, "cannot copy to", target);
}

// Copies what a walked folder holds into the folder `target` opened as
// `into`, keeping one opened copy per level the walk is in.
class Copier : public FolderVisitor {
  public:
    Copier(const FolderWalk& walk, OwnedFd into, const std::string& target)
        : walk_(walk), target_(target) {
        copies_.push_back({std::move(into), 0});
    }

    OwnedFd enterFolder(int parent, const std::string& name, const struct stat& status) override {
        auto copy = makeFolderCopy(copies_.back().folder.get(), name, targetOf(name));
        copies_.push_back({std::move(copy), status.st_mode & 07777});
        return openAt(parent, name, O_RDONLY | O_DIRECTORY, "cannot open", walk_.pathOf(name));
    }
    void leaveFolder(int, const std::string& name, int) override {
        setMode(copies_.back(), targetOf(name));
        copies_.pop_back();
    }
    void visitItem(int parent, const std::string& name, const struct stat& status) override {
        copyItemAt(parent, name, status, copies_.back().folder.get(), name, walk_.pathOf(name),
                   targetOf(name));
    }

  private:
    struct Copy {
        OwnedFd folder;
        mode_t mode;
    };
    static void setMode(const Copy& copy, const std::string& target) {
        if (::fchmod(copy.folder.get(), copy.mode) != 0) {
            fail(errno, "cannot set the mode of", target);
        }
    }
    std::string targetOf(const std::string& name) const {
        return target_ + "/" + walk_.relativeName(name);
    }

    const FolderWalk& walk_;
    std::string target_;
    std::vector<Copy> copies_;
};

// A copy of `name` in `from` as `targetName` in `to`, made anew: folders
// with what they hold, links as links. A folder's copy that fails halfway
// is removed again.
void copyAt(int from, const std::string& name, const struct stat& status, int to,
            const std::string& targetName, const std::string& source, const std::string& target) {
    if (!S_ISDIR(status.st_mode)) {
        copyItemAt(from, name, status, to, targetName, source, target);
        return;
    }
    auto copy = makeFolderCopy(to, targetName, target);
    try {
        const auto reading = openAt(from, name, O_RDONLY | O_DIRECTORY, "cannot open", source);
        FolderWalk walk(reading.get(), source);
        Copier copier(walk, OwnedFd(::dup(copy.get())), target);
        walk.run(copier);
        if (::fchmod(copy.get(), status.st_mode & 07777) != 0) {
            fail(errno, "cannot set the mode of", target);
        }
    } catch (const FileFailure&) {
        if (const auto made = statusAt(to, targetName, target); made && S_ISDIR(made->st_mode)) {
            try {
                removeAt(to, targetName, *made, target);
            } catch (const FileFailure&) {
            }
        }
        throw;
    }
}

// Source and destination of a move or copy, both opened confined: the
// source exists, the destination's folder exists, and nothing but a file in
// place of a file is in the way.
struct Transfer {
    CanonicalParent from;
    struct stat source;
    CanonicalParent to;
};

Transfer checkTransfer(const std::string& from, const std::string& to) {
    auto fromParent = parentIfThere(from);
    const auto source =
        fromParent ? statusAt(fromParent->folder.get(), fromParent->name, from) : std::nullopt;
    if (!source) {
        throw FileFailure("E_NOT_FOUND", "no file or folder " + from);
    }
    if (from == to) {
        throw FileFailure("E_INVALID", from + " is both source and destination");
    }
    if (S_ISDIR(source->st_mode) && FileAccess::isWithin(to, from)) {
        throw FileFailure("E_INVALID", "cannot put the folder " + from + " inside itself");
    }
    auto toParent = parentOf(to);
    const auto target = statusAt(toParent.folder.get(), toParent.name, to);
    if (target && !(S_ISREG(source->st_mode) && S_ISREG(target->st_mode))) {
        throw FileFailure("E_EXISTS", to + " is in the way");
    }
    return {std::move(*fromParent), *source, std::move(toParent)};
}

void copyChecked(const Transfer& transfer, const std::string& from, const std::string& to) {
    const int source = transfer.from.folder.get();
    const int target = transfer.to.folder.get();
    if (S_ISREG(transfer.source.st_mode)) {
        struct stat opened {};
        const auto reading = openRegularAt(source, transfer.from.name, from, opened);
        PendingFile pending(to);
        copyBytes(reading.get(), pending.fd(), from, pending.temporaryPath());
        pending.commit();
        return;
    }
    copyAt(source, transfer.from.name, transfer.source, target, transfer.to.name, from, to);
}

} // namespace

PendingFile::PendingFile(const std::string& path) : path_(path) {
    auto parent = parentOf(path);
    folder_ = std::move(parent.folder);
    name_ = std::move(parent.name);
    const auto existing = statusAt(folder_.get(), name_, path);
    if (existing && S_ISDIR(existing->st_mode)) {
        throw FileFailure("E_INVALID", path + " is a folder");
    }
    const auto folderPath = fs::deletingLastPathComponent(path);
    // Made exclusively, so no link is followed.
    for (int attempt = 0; !file_; ++attempt) {
        temporaryName_ = temporaryNameFor(name_);
        file_ = OwnedFd(::openat(folder_.get(), temporaryName_.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file_ && (errno != EEXIST || attempt == 100)) {
            fail(errno, "cannot write into", folderPath);
        }
    }
    temporary_ = fs::appendPathComponent(folderPath, temporaryName_);
    const mode_t mode = existing && S_ISREG(existing->st_mode) ? existing->st_mode & 07777 : 0644;
    if (::fchmod(file_.get(), mode) != 0) {
        const int error = errno;
        ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
        fail(error, "cannot set the mode of", temporary_);
    }
}

PendingFile::~PendingFile() {
    if (!committed_) {
        file_.reset();
        ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
    }
}

void PendingFile::write(std::string_view bytes) {
    writeAll(file_.get(), bytes.data(), bytes.size(), temporary_);
}

void PendingFile::commit() {
    // Closed now, so a failing close (a full disk reported late) is seen.
    int error = ::fsync(file_.get()) == 0 ? 0 : errno;
    if (::close(file_.release()) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        fail(error, "cannot write", temporary_);
    }
    if (::renameat(folder_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str()) != 0) {
        fail(errno, "cannot replace", path_);
    }
    committed_ = true;
    syncFolder();
}

void PendingFile::syncFolder() const {
    // The rename reaches the disk only with its folder. The folder is held as
    // a path descriptor, which fsync refuses, so it is opened for this.
    const OwnedFd folder(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A file system that cannot sync a folder answers EINVAL: nothing more to do there.
    if (folder && ::fsync(folder.get()) != 0 && errno != EINVAL) {
        fail(errno, "cannot write", fs::deletingLastPathComponent(path_));
    }
}

std::string readFile(const std::string& path, uint64_t maxBytes) {
    const auto parent = parentOf(path);
    struct stat status {};
    const auto fd = openRegularAt(parent.folder.get(), parent.name, path, status);
    const auto tooLarge = [&] {
        return FileFailure("E_TOO_LARGE", path + " is larger than " + std::to_string(maxBytes) +
                                              " bytes, the most one read may answer");
    };
    if (static_cast<uint64_t>(status.st_size) > maxBytes) {
        throw tooLarge();
    }
    std::string contents;
    contents.reserve(static_cast<size_t>(status.st_size));
    // The file may grow while it is read: the bound holds for what is read,
    // not only for the size it had.
    readAll(fd.get(), path, [&](const char* data, size_t size) {
        if (size > maxBytes - contents.size()) {
            throw tooLarge();
        }
        contents.append(data, size);
    });
    return contents;
}

void writeFileAtomically(const std::string& path, const std::string& bytes) {
    PendingFile pending(path);
    pending.write(bytes);
    pending.commit();
}

ItemInfo itemInfo(const std::string& path) {
    ItemInfo info;
    const auto parent = parentIfThere(path);
    const auto status = parent ? statusAt(parent->folder.get(), parent->name, path) : std::nullopt;
    // A link here is one that leads nowhere (the path is canonical): nothing.
    if (!status || S_ISLNK(status->st_mode)) {
        return info;
    }
    info.exists = true;
    info.isDirectory = S_ISDIR(status->st_mode);
    info.size = static_cast<uint64_t>(status->st_size);
    info.modificationTime = static_cast<double>(status->st_mtim.tv_sec) +
                            static_cast<double>(status->st_mtim.tv_nsec) / 1e9;
    return info;
}

std::vector<std::string> listFolder(const std::string& path) {
    const auto parent = parentOf(path);
    const auto folder =
        openAt(parent.folder.get(), parent.name, O_RDONLY | O_DIRECTORY, "cannot list", path);
    return namesIn(folder.get(), path);
}

namespace {

// `name` in `folder` as a folder, made when missing and `make` is set.
OwnedFd folderAt(int folder, const std::string& name, const std::string& path) {
    OwnedFd opened(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened && errno == ENOENT) {
        if (::mkdirat(folder, name.c_str(), 0755) != 0 && errno != EEXIST) {
            fail(errno, "cannot make the folder", path);
        }
        opened =
            OwnedFd(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!opened) {
        const int error = errno;
        if (error != ENOTDIR && error != ELOOP) {
            fail(error, "cannot make the folder", path);
        }
        const auto status = statusAt(folder, name, path);
        if (status && S_ISLNK(status->st_mode)) {
            throw FileFailure("E_NOT_ALLOWED", path + " is a link, not a folder");
        }
        throw FileFailure("E_EXISTS", path + " exists and is not a folder");
    }
    return opened;
}

} // namespace

void makeFolder(const std::string& path, bool withParents) {
    if (!withParents) {
        const auto parent = parentOf(path);
        folderAt(parent.folder.get(), parent.name, path);
        return;
    }
    // Every folder from "/" down, each made where missing and none a link.
    OwnedFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string reached;
    size_t start = 1;
    while (start < path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const auto name = path.substr(start, end - start);
        reached += "/" + name;
        folder = folderAt(folder.get(), name, reached);
        start = end + 1;
    }
}

void movePath(const std::string& from, const std::string& to) {
    const auto transfer = checkTransfer(from, to);
    if (::renameat(transfer.from.folder.get(), transfer.from.name.c_str(), transfer.to.folder.get(),
                   transfer.to.name.c_str()) == 0) {
        return;
    }
    if (errno != EXDEV) {
        fail(errno, "cannot move " + from + " to", to);
    }
    copyChecked(transfer, from, to);
    removeAt(transfer.from.folder.get(), transfer.from.name, transfer.source, from);
}

void copyPath(const std::string& from, const std::string& to) {
    copyChecked(checkTransfer(from, to), from, to);
}

bool deletePath(const std::string& path) {
    const auto parent = parentIfThere(path);
    const auto status = parent ? statusAt(parent->folder.get(), parent->name, path) : std::nullopt;
    if (!status) {
        return false;
    }
    removeAt(parent->folder.get(), parent->name, *status, path);
    return true;
}

bool deleteAt(int folder, const std::string& name, const std::string& path) {
    const auto status = statusAt(folder, name, path);
    if (!status) {
        return false;
    }
    removeAt(folder, name, *status, path);
    return true;
}

} // namespace vivo::files
