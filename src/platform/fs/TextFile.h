#pragma once

#include <fcntl.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vivo::fs {

// The largest text file read: settings files are a few kilobytes, so a file
// beyond this is not one, and reading it would only cost memory and time.
inline constexpr size_t kMaxTextFileBytes = size_t{64} << 20;

// Whether a symbolic link at the path itself is read through or refused.
enum class Symlinks { follow, refuse };

// A file named relative to an open folder, as the *at calls take it, so a
// folder swapped for a link after it was opened cannot lead elsewhere;
// `path` names the file in messages.
struct FileAt {
    int folder;
    std::string name;
    std::string path;

    // The file at `path`, relative to the working folder.
    static FileAt named(const std::string& path) { return {AT_FDCWD, path, path}; }
};

struct ReadResult {
    std::optional<std::string> text; // UTF-8
    std::string error;               // set when text is none
    bool missing = false;            // no file at the path: the read failed for that reason only
};

// Only regular files are read, whole: anything else (a FIFO, a device, a
// folder) fails at once, without blocking and without being read.
std::optional<std::vector<unsigned char>> readBytes(const std::string& path);
// Whole file as UTF-8; fails when missing, not a regular file, larger than
// `maxBytes`, or not valid UTF-8. A leading byte order mark is not part of the
// text.
ReadResult readUtf8(const std::string& path, Symlinks symlinks = Symlinks::follow,
                    size_t maxBytes = kMaxTextFileBytes);
ReadResult readUtf8(const FileAt& file, Symlinks symlinks = Symlinks::follow,
                    size_t maxBytes = kMaxTextFileBytes);
// Whole file decoded from Windows code page 1252 into UTF-8; fails as
// readUtf8 does. The five bytes the code page leaves undefined (0x81 0x8D 0x8F
// 0x90 0x9D) make the decoding fail: such a file is most likely in another
// encoding, and guessing would corrupt it once written back.
ReadResult readWindows1252(const std::string& path, Symlinks symlinks = Symlinks::follow);
ReadResult readWindows1252(const FileAt& file, Symlinks symlinks = Symlinks::follow);
bool isValidUtf8(std::string_view bytes);
// Replaces the file only once the new content is complete: writes a temporary
// file beside it, flushes it to disk and renames it over the target. An
// existing file keeps its permission bits.
bool writeAtomically(const std::string& path, const std::string& contents);
// The same beside a file in an open folder: the temporary file, the rename
// and the flush all act on that folder.
bool writeAtomically(const FileAt& file, const std::string& contents);

} // namespace vivo::fs
