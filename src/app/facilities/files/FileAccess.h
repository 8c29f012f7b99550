#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vivo {

// A file facility's call that cannot be done: the script layer sees `code`
// ("E_NOT_FOUND", "E_NOT_ALLOWED", "E_INVALID", "E_IO", ...) and the message.
class FileFailure : public std::runtime_error {
  public:
    FileFailure(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& code() const { return code_; }
    // The failure `what` on `path` met with errno `error`, coded by the errno.
    static FileFailure fromErrno(int error, const std::string& what, const std::string& path);

  private:
    std::string code_;
};

// The folders the script layer may reach. Writable ones are readable too.
struct FileRoots {
    std::vector<std::string> writable;
    std::vector<std::string> readable;

    // The app's document and cache folders (writable); its resources and the
    // game and save folders of the most recent "init" (read-only).
    static FileRoots current();
};

// Confines the script layer's paths to its folders. A path (absolute, or a
// "file://" URL with percent escapes) is made canonical: "." and ".." are
// resolved, and so is every symbolic link along the part that exists, so
// the answer names the place the kernel would reach. Callers then work on
// that canonical path only, opened without following links (CanonicalOpen),
// so a link put in after the check leads nowhere.
class FileAccess {
  public:
    enum class Mode { read, write };

    explicit FileAccess(FileRoots roots);
    static FileAccess current() { return FileAccess(FileRoots::current()); }

    // The canonical path of `pathOrUrl`, when it lies inside a root that
    // allows `mode`; throws FileFailure "E_INVALID" for a malformed or
    // relative path, "E_NOT_ALLOWED" for one outside.
    std::string resolve(const std::string& pathOrUrl, Mode mode) const;
    // As resolve, but only the folder holding the last name is made
    // canonical: for calls that act on the name itself (delete, move away),
    // so a link there is the link and not what it leads to.
    std::string resolveEntry(const std::string& pathOrUrl, Mode mode) const;
    // True when `canonicalPath` is one of the writable roots themselves
    // (which may be written into but not removed or moved away).
    bool isWritableRoot(const std::string& canonicalPath) const;

    // The path with every symbolic link of its longest existing prefix
    // resolved, after "." and ".." are resolved by name. Only a missing tail
    // stays unresolved: a prefix that exists but cannot be resolved (a loop,
    // a link too long) throws FileFailure "E_NOT_ALLOWED".
    static std::string canonical(const std::string& absolutePath);
    // "/a/./b//../c" → "/a/c"; ".." above "/" stays at "/".
    static std::string normalised(const std::string& absolutePath);
    // True when `path` is `folder` or below it (both canonical).
    static bool isWithin(const std::string& path, const std::string& folder);

  private:
    // The absolute path a script's path or file URL names.
    static std::string absolutePath(const std::string& pathOrUrl);
    // `resolved`, when it lies inside a root that allows `mode`.
    std::string confined(const std::string& resolved, const std::string& pathOrUrl,
                         Mode mode) const;

    std::vector<std::string> writable_;
    std::vector<std::string> readable_;
};

} // namespace vivo
