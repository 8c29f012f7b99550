/*
 * Deletes leftover temporaries below a folder by running a FolderWalk with a visitor that judges
 * each item by its name. temporaryMaker reads the maker's pid out of the name, and the item goes
 * only if no such process exists. The visitor keeps the count and refers back to the walk for the
 * paths used in messages, so the walk must be built first and outlive it.
 */
#include "app/facilities/files/StaleTemporaries.h"

#include "app/facilities/files/CanonicalOpen.h"
#include "app/facilities/files/FileAccess.h"
#include "app/facilities/files/FileOperations.h"
#include "app/facilities/files/FolderWalk.h"
#include "app/facilities/files/TemporaryName.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vivo::files {

namespace {

// A process that exists, even one of another user, may still be writing.
bool isRunning(pid_t pid) {
    // Signal 0 delivers nothing and only checks that the process exists. A pid since reused by
    // another process counts as running, so that leftover stays for a later run.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool isStale(const std::string& name) {
    const auto maker = temporaryMaker(name);
    return maker && !isRunning(*maker);
}

class StaleRemover : public FolderVisitor {
  public:
    explicit StaleRemover(const FolderWalk& walk) : walk_(walk) {}

    OwnedFd enterFolder(int parent, const std::string& name, const struct stat&) override {
        // A stale folder is deleted here and the empty answer keeps the walk from entering it.
        if (isStale(name)) {
            remove(parent, name);
            return {};
        }
        // A folder that cannot be opened holds nothing of ours to remove.
        return OwnedFd(
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    void visitItem(int parent, const std::string& name, const struct stat& status) override {
        // Only regular files qualify: a link or socket with such a name stays.
        if (S_ISREG(status.st_mode) && isStale(name)) {
            remove(parent, name);
        }
    }

    size_t removed() const { return removed_; }

  private:
    void remove(int parent, const std::string& name) {
        // Counted only when deleteAt answers true.
        if (deleteAt(parent, name, walk_.pathOf(name))) {
            ++removed_;
        }
    }

    const FolderWalk& walk_;
    size_t removed_ = 0;
};

} // namespace

size_t removeStaleTemporaries(const std::string& folder) {
    const OwnedFd opened = openCanonical(folder, O_RDONLY | O_DIRECTORY);
    if (!opened) {
        // A folder that does not exist holds nothing to remove, so this is no failure.
        if (errno == ENOENT) {
            return 0;
        }
        throw FileFailure::fromErrno(errno, "cannot open", folder);
    }
    FolderWalk walk(opened.get(), folder, FolderWalk::TooDeep::passBy);
    StaleRemover remover(walk);
    walk.run(remover);
    return remover.removed();
}

} // namespace vivo::files
