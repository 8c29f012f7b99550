#pragma once

#include "app/facilities/files/CanonicalOpen.h"

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vivo::files {

// How many folders deep a walk goes below the folder it starts in. Every
// level holds a descriptor or two while the walk is below it, so a tree
// much deeper would run out of them; none that an app keeps comes close.
// Deeper folders fail the walk with "E_TOO_LARGE", or are passed by.
constexpr size_t kMaxFolderDepth = 128;

// What a walk does with the items it meets, each given as the open folder
// holding it and its name there; links are met as links, never followed.
class FolderVisitor {
  public:
    virtual ~FolderVisitor() = default;
    // A folder met in `parent`: answers it opened, to walk what it holds, or
    // an empty OwnedFd to pass it by.
    virtual OwnedFd enterFolder(int parent, const std::string& name, const struct stat& status) = 0;
    // The folder entered as `name`, once all it holds was met.
    virtual void leaveFolder(int /*parent*/, const std::string& /*name*/, int /*folder*/) {}
    // Anything but a folder.
    virtual void visitItem(int parent, const std::string& name, const struct stat& status) = 0;
};

// A depth-first walk of what an open folder holds, names in byte order. It
// keeps one level per folder it is in, on a stack of its own rather than
// the thread's, and no path: names are joined only for a message.
class FolderWalk {
  public:
    // What a walk does at a folder deeper than kMaxFolderDepth.
    enum class TooDeep { fail, passBy };

    // `path` names `folder` in messages; the walk works on its descriptor.
    FolderWalk(int folder, std::string path, TooDeep tooDeep = TooDeep::fail)
        : folder_(folder), path_(std::move(path)), tooDeep_(tooDeep) {}

    // Failures throw FileFailure, from the walk or from `visitor`.
    void run(FolderVisitor& visitor);

    // `name` in the folder being walked, relative to the start ("a/b/name").
    std::string relativeName(const std::string& name) const;
    // `name` in the folder being walked, as a full path.
    std::string pathOf(const std::string& name) const;

  private:
    struct Level {
        OwnedFd folder;
        std::string name; // in the level above
        std::vector<std::string> names;
        size_t next = 0;
    };

    int folder_;
    std::string path_;
    TooDeep tooDeep_;
    std::vector<Level> levels_;
};

// The names in an open folder, sorted byte-wise; `path` names it in messages.
std::vector<std::string> namesIn(int folder, const std::string& path);

} // namespace vivo::files
