#pragma once

#include "app/facilities/files/CanonicalOpen.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vivo::files {

// File work on canonical paths (see FileAccess). Every call opens its path
// one component at a time without following links (see CanonicalOpen) and
// then works on descriptors only, so a folder swapped for a link after the
// check cannot lead it elsewhere. Failures throw FileFailure: "E_NOT_FOUND"
// for what is missing, "E_EXISTS" for a destination in the way, "E_INVALID"
// for a folder where a file is meant or the reverse, "E_NOT_ALLOWED" for a
// symbolic link met where none may be, "E_IO" else.

// The whole file; its last component must not be a symbolic link. Only a
// regular file is read ("E_INVALID" for a FIFO, socket or device, without
// waiting on it), and only up to `maxBytes`: "E_TOO_LARGE" for a larger one,
// from its size before anything is read, or once that many bytes were read.
std::string readFile(const std::string& path, uint64_t maxBytes);
// Writes a temporary file beside `path` and renames it over `path`, so a
// reader sees the old contents or the new, never part; a link at `path` is
// replaced, not followed. The folder must exist.
void writeFileAtomically(const std::string& path, const std::string& bytes);

// A file being written beside `path`, under a name of temporaryNameFor's: commit() flushes it,
// renames it over `path` and flushes the folder, so a reader (or a reboot after a power loss) sees
// the old contents or the new, never part; a link at `path` is replaced, not followed. Dropped
// uncommitted, it leaves nothing.
class PendingFile {
  public:
    explicit PendingFile(const std::string& path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return file_.get(); }
    const std::string& temporaryPath() const { return temporary_; }
    void write(std::string_view bytes);
    void commit();

  private:
    void syncFolder() const;

    std::string path_;
    std::string temporary_;
    OwnedFd folder_;
    std::string name_;
    std::string temporaryName_;
    OwnedFd file_;
    bool committed_ = false;
};

struct ItemInfo {
    bool exists = false;
    bool isDirectory = false;
    uint64_t size = 0;
    double modificationTime = 0; // seconds since 1970, with fractions
};
ItemInfo itemInfo(const std::string& path);

// Names in the folder, sorted byte-wise.
std::vector<std::string> listFolder(const std::string& path);
// Succeeds when the folder exists already. Without `withParents` its parent
// must exist.
void makeFolder(const std::string& path, bool withParents);
// A file may replace a file; anything else at `to` is in the way. Works
// across file systems. A folder cannot move into itself.
void movePath(const std::string& from, const std::string& to);
// Files and folders (recursively; links are copied as links, not followed;
// other special files are not copied: "E_INVALID").
void copyPath(const std::string& from, const std::string& to);
// Recursive; links are removed, not followed. False when nothing was there.
bool deletePath(const std::string& path);
// The same for `name` in the open `folder`; `path` names it in messages.
bool deleteAt(int folder, const std::string& name, const std::string& path);

} // namespace vivo::files
