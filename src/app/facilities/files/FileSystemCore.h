#pragma once

#include "app/facilities/files/FileAccess.h"
#include "bridge/Value.h"

#include <string>
#include <vector>

namespace vivo {

// What both forms of the file-system facility do, on paths or "file://"
// URLs confined by a FileAccess. Failures throw FileFailure.
class FileSystemCore {
  public:
    explicit FileSystemCore(FileAccess access) : access_(std::move(access)) {}

    // "E_INVALID" when the bytes are not UTF-8 text, or the path is no
    // regular file; "E_TOO_LARGE" when the answer would pass what one result
    // may carry (256 MiB of text, 192 MiB read as base64).
    std::string readText(const std::string& path) const;
    std::string readBase64(const std::string& path) const;
    void writeText(const std::string& path, const std::string& text) const;
    // "E_INVALID" when `base64` is not base64.
    void writeBase64(const std::string& path, const std::string& base64) const;
    // {exists, isDirectory, size, modificationTime, uri}
    Value getInfo(const std::string& path) const;
    std::vector<std::string> list(const std::string& path) const;
    void makeDirectory(const std::string& path, bool intermediates) const;
    void move(const std::string& from, const std::string& to) const;
    void copy(const std::string& from, const std::string& to) const;
    // True when something was deleted, false when nothing was there.
    bool remove(const std::string& path) const;

    // The canonical path a download or another writer may put a file at.
    std::string writableTarget(const std::string& path) const;

  private:
    // The path of something the call removes or moves away, its last name
    // kept as given (a link is removed or moved, not what it leads to):
    // never a writable root itself.
    std::string removable(const std::string& path) const;

    FileAccess access_;
};

} // namespace vivo
