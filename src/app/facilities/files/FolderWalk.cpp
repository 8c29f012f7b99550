/*
 * Walks a folder tree depth first through open descriptors and reports what it meets to a
 * FolderVisitor. Each Level on the stack holds an open folder, its sorted names and the index of
 * the next one. The loop takes one name at a time from the top level, and a folder the visitor
 * opens becomes the new top. Since names are read in full on entering, items added later are not
 * met and items removed meanwhile are skipped.
 */
#include "app/facilities/files/FolderWalk.h"

#include "app/facilities/files/FileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace vivo::files {

namespace {

// The names in an open folder, or none with errno set.
std::optional<std::vector<std::string>> listed(int folder) {
    // Opening "." anew gives a separate read position, which a dup would share with the caller's
    // descriptor. It also gives closedir a descriptor of its own to close.
    OwnedFd reading(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* listing = reading ? ::fdopendir(reading.get()) : nullptr;
    if (listing == nullptr) {
        return std::nullopt;
    }
    reading.release(); // closedir closes it
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    // Saved first because closedir may overwrite errno.
    const int error = errno;
    ::closedir(listing);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> namesIn(int folder, const std::string& path) {
    auto names = listed(folder);
    if (!names) {
        throw FileFailure::fromErrno(errno, "cannot list", path);
    }
    return std::move(*names);
}

void FolderWalk::run(FolderVisitor& visitor) {
    levels_.clear();
    // The level owns a duplicate, so ending the walk leaves the caller's descriptor open.
    levels_.push_back({OwnedFd(::dup(folder_)), "", namesIn(folder_, path_)});
    while (!levels_.empty()) {
        Level& level = levels_.back();
        if (level.next == level.names.size()) {
            // Moved out before the pop so that the descriptor stays open during leaveFolder. With
            // the level gone, pathOf(done.name) already resolves against the parent. The starting
            // folder has no parent and gets no leaveFolder.
            const Level done = std::move(level);
            levels_.pop_back();
            if (!levels_.empty()) {
                visitor.leaveFolder(levels_.back().folder.get(), done.name, done.folder.get());
            }
            continue;
        }
        const std::string name = level.names[level.next++];
        const int parent = level.folder.get();
        struct stat status {};
        if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue; // gone meanwhile
            }
            throw FileFailure::fromErrno(errno, "cannot look at", pathOf(name));
        }
        if (!S_ISDIR(status.st_mode)) {
            visitor.visitItem(parent, name, status);
            continue;
        }
        // The stack includes the starting folder, so its size equals the depth of the folder just
        // met: at size 128 that folder is still entered, at 129 it is too deep.
        if (levels_.size() > kMaxFolderDepth) {
            if (tooDeep_ == TooDeep::passBy) {
                continue;
            }
            throw FileFailure("E_TOO_LARGE", pathOf(name) + " lies more than " +
                                                 std::to_string(kMaxFolderDepth) +
                                                 " folders deep below " + path_);
        }
        OwnedFd opened = visitor.enterFolder(parent, name, status);
        if (!opened) {
            continue;
        }
        auto names = listed(opened.get());
        if (!names) {
            throw FileFailure::fromErrno(errno, "cannot list", pathOf(name));
        }
        levels_.push_back({std::move(opened), name, std::move(*names)});
    }
}

std::string FolderWalk::relativeName(const std::string& name) const {
    std::string relative;
    // Starts at 1 because level 0 is the starting folder, whose name is empty.
    for (size_t index = 1; index < levels_.size(); ++index) {
        relative += levels_[index].name + "/";
    }
    return relative + name;
}

std::string FolderWalk::pathOf(const std::string& name) const {
    return path_ + "/" + relativeName(name);
}

} // namespace vivo::files
