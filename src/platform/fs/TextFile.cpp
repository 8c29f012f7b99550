/*
 * Reads whole files with checks on type and size, decodes them to UTF-8, and replaces files
 * through a temporary one. The public readers share readWhole, which checks the entry by name,
 * opens it, checks the descriptor and then hands over to readAll. A ReadFailure carries the reason
 * up, and the text readers turn it into a ReadResult. Writing must keep its order: content, flush,
 * mode, close, rename, then a flush of the folder.
 */
#include "platform/fs/TextFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vivo::fs {

namespace {

// Why a file was not read; no error once it was.
struct ReadFailure {
    std::string error;
    bool missing = false;

    // True means the read failed, so an error must never be left empty on a failing path.
    explicit operator bool() const { return !error.empty(); }
};

ReadFailure failedWith(const std::string& path, int failure) {
    return {"cannot read " + path + ": " + std::strerror(failure), failure == ENOENT};
}

std::string tooLarge(const std::string& path, size_t limit) {
    return path + " is larger than " + std::to_string(limit) + " bytes";
}

// Why the entry is not read, or "" when it may be.
std::string refusal(const std::string& path, const struct stat& info, std::optional<size_t> limit) {
    // Only a stat that does not follow links can report one, so this applies just when links are
    // refused.
    if (S_ISLNK(info.st_mode)) {
        return path + " is a symbolic link";
    }
    if (!S_ISREG(info.st_mode)) {
        return path + " is not a regular file";
    }
    // A file of exactly the limit passes, as it does in readAll.
    if (limit && static_cast<unsigned long long>(info.st_size) > *limit) {
        return tooLarge(path, *limit);
    }
    return {};
}

// Reads straight into `bytes` until the end; one byte more than the size
// announced lets the end show without growing the buffer.
template <class Bytes>
ReadFailure readAll(int fd, const std::string& path, size_t announced, std::optional<size_t> limit,
                    Bytes& bytes) {
    // For 10 announced bytes the buffer holds 11: after 10 are read, the next read has one byte of
    // room and returns 0. The extra byte also keeps the buffer from being empty, which doubling
    // could not enlarge.
    bytes.resize(announced + 1);
    size_t filled = 0;
    for (;;) {
        // A full buffer must grow first: a read of zero bytes returns 0 and would pass for the end
        // of the file.
        if (filled == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return failedWith(path, errno);
        }
        if (count == 0) {
            // Drops the unused tail, so the size equals the bytes read.
            bytes.resize(filled);
            return {};
        }
        filled += static_cast<size_t>(count);
        // A file that grows while it is read must stop somewhere too.
        if (limit && filled > *limit) {
            return {tooLarge(path, *limit)};
        }
    }
}

// Reads a whole regular file of at most `limit` bytes into `bytes`. A FIFO
// would block and a device may never end, so neither is even opened; the
// descriptor is checked again in case the entry changed in between.
template <class Bytes>
ReadFailure readWhole(const FileAt& file, Symlinks symlinks, std::optional<size_t> limit,
                      Bytes& bytes) {
    const std::string& path = file.path;
    const bool follow = symlinks == Symlinks::follow;
    struct stat info {};
    if (::fstatat(file.folder, file.name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return failedWith(path, errno);
    }
    if (std::string why = refusal(path, info, limit); !why.empty()) {
        return {std::move(why)};
    }
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the name since the check, and
    // O_NOFOLLOW makes it fail if a link has.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    const int fd = ::openat(file.folder, file.name.c_str(), flags);
    if (fd < 0) {
        return failedWith(path, errno);
    }
    ReadFailure failure;
    // From here the checks and the announced size describe the opened file itself, whatever the
    // name now leads to.
    if (::fstat(fd, &info) != 0) {
        failure = failedWith(path, errno);
    } else if (std::string why = refusal(path, info, limit); !why.empty()) {
        failure = {std::move(why)};
    } else {
        failure = readAll(fd, path, static_cast<size_t>(info.st_size), limit, bytes);
    }
    ::close(fd);
    return failure;
}

ReadResult failedRead(ReadFailure failure) {
    ReadResult result;
    result.error = std::move(failure.error);
    result.missing = failure.missing;
    return result;
}

ReadResult failedDecoding(const std::string& path, const std::string& why) {
    ReadResult result;
    result.error = path + " " + why;
    return result;
}

// Offset of the first byte at or after pos that is not ASCII, or the size.
// Settings files are mostly ASCII: eight bytes are tested at once.
size_t endOfAscii(std::string_view bytes, size_t pos) {
    // The top bit of each of the eight bytes; all clear means eight ASCII bytes. The word is
    // copied with memcpy because the position may be unaligned.
    constexpr uint64_t kHighBits = 0x8080808080808080;
    for (uint64_t word = 0; pos + sizeof word <= bytes.size(); pos += sizeof word) {
        std::memcpy(&word, bytes.data() + pos, sizeof word);
        if ((word & kHighBits) != 0) {
            break;
        }
    }
    // Finds the exact byte within the word that stopped the loop above, and handles a tail shorter
    // than eight bytes.
    while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) {
        ++pos;
    }
    return pos;
}

// Offset of the first byte that breaks UTF-8, or the size when there is none.
size_t firstInvalidUtf8Offset(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        size_t length = 0;
        // The usual range of a second byte; some lead bytes narrow it below.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            pos = endOfAscii(bytes, pos);
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // Overlong forms and UTF-16 surrogates are not characters.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // Overlong forms and code points past U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            // Reached by stray continuation bytes (0x80 to 0xBF), by 0xC0 and 0xC1, which could
            // only begin overlong forms, and by 0xF5 and above.
            return pos;
        }
        // A character cut off by the end of the data is reported at its lead byte.
        if (pos + length > bytes.size()) {
            return pos;
        }
        const auto second = static_cast<unsigned char>(bytes[pos + 1]);
        if (second < low || second > high) {
            // The offset is that of the lead byte, not of the byte that failed: for 0xC3 0x28 at
            // offset 5 the answer is 5.
            return pos;
        }
        for (size_t index = 2; index < length; ++index) {
            const auto next = static_cast<unsigned char>(bytes[pos + index]);
            if (next < 0x80 || next > 0xBF) {
                return pos;
            }
        }
        pos += length;
    }
    return pos;
}

std::string hexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// Unique within the process; O_EXCL settles clashes with leftovers of others.
std::string temporaryPathBeside(const std::string& path) {
    // Atomic, so threads writing at the same time get different names.
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", which syncFolder then opens relative to its
// base.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAllToFile(int fd, const std::string& contents) {
    size_t written = 0;
    while (written < contents.size()) {
        const ssize_t count = ::write(fd, contents.data() + written, contents.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (count <= 0) {
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

// Makes the rename itself durable; the content is already on disk.
void syncFolder(int base, const std::string& folder) {
    const int fd = ::openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or flushed is not reported, as the rename has already taken
    // effect.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<std::vector<unsigned char>> readBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    // True is failure here, and its reason is dropped. An empty file still gives an empty vector
    // rather than none.
    if (readWhole(FileAt::named(path), Symlinks::follow, std::nullopt, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

bool isValidUtf8(std::string_view bytes) {
    return firstInvalidUtf8Offset(bytes) == bytes.size();
}

ReadResult readUtf8(const std::string& path, Symlinks symlinks, size_t maxBytes) {
    return readUtf8(FileAt::named(path), symlinks, maxBytes);
}

ReadResult readUtf8(const FileAt& file, Symlinks symlinks, size_t maxBytes) {
    const std::string& path = file.path;
    std::string text;
    if (ReadFailure failure = readWhole(file, symlinks, maxBytes, text)) {
        return failedRead(std::move(failure));
    }
    const size_t invalid = firstInvalidUtf8Offset(text);
    if (invalid != text.size()) {
        return failedDecoding(path, "is not valid UTF-8 (byte " +
                                        hexByte(static_cast<unsigned char>(text[invalid])) +
                                        " at offset " + std::to_string(invalid) + ")");
    }
    // Removed only after validation, so reported offsets count from the start of the file.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    ReadResult result;
    result.text = std::move(text);
    return result;
}

ReadResult readWindows1252(const std::string& path, Symlinks symlinks) {
    return readWindows1252(FileAt::named(path), symlinks);
}

ReadResult readWindows1252(const FileAt& file, Symlinks symlinks) {
    const std::string& path = file.path;
    std::vector<unsigned char> bytes;
    if (ReadFailure failure = readWhole(file, symlinks, kMaxTextFileBytes, bytes)) {
        return failedRead(std::move(failure));
    }
    iconv_t converter = ::iconv_open("UTF-8", "WINDOWS-1252");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return failedDecoding(path, std::string("cannot be decoded: ") + std::strerror(errno));
    }
    // One code page byte becomes at most three UTF-8 bytes.
    std::string decoded(bytes.size() * 3, '\0');
    char* in = reinterpret_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = decoded.data();
    size_t outLeft = decoded.size();
    const size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    // Saved before iconv_close, which may change errno.
    const int failure = errno;
    ::iconv_close(converter);
    if (converted == static_cast<size_t>(-1)) {
        // iconv stops at the offending byte and leaves it counted in inLeft: with 10 bytes and 4
        // left, the offset is 6.
        const size_t offset = bytes.size() - inLeft;
        if (failure == EILSEQ && offset < bytes.size()) {
            return failedDecoding(path, "is not valid Windows-1252 (undefined byte " +
                                            hexByte(bytes[offset]) + " at offset " +
                                            std::to_string(offset) + ")");
        }
        return failedDecoding(path, std::string("cannot be decoded: ") + std::strerror(failure));
    }
    // Keeps only what was written: four bytes ending in 0xE9 get a buffer of 12, fill 5 and leave
    // 7, so 5 remain.
    decoded.resize(decoded.size() - outLeft);
    ReadResult result;
    result.text = std::move(decoded);
    return result;
}

bool writeAtomically(const std::string& path, const std::string& contents) {
    return writeAtomically(FileAt::named(path), contents);
}

bool writeAtomically(const FileAt& file, const std::string& contents) {
    struct stat existing {};
    const bool keepMode =
        ::fstatat(file.folder, file.name.c_str(), &existing, 0) == 0 && S_ISREG(existing.st_mode);

    std::string temporary;
    int fd = -1;
    // Only a name already taken leads to another try, and each try uses a new counter value.
    while (fd < 0) {
        temporary = temporaryPathBeside(file.name);
        fd = ::openat(file.folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }

    // Flushed before the rename, so that a crash cannot leave the final name on content that never
    // reached the disk.
    bool complete = writeAllToFile(fd, contents) && ::fsync(fd) == 0;
    if (complete && keepMode) {
        // Set explicitly, because the mode given at creation is cut by the umask, and before the
        // rename, so the new file takes the name with its mode already in place.
        complete = ::fchmod(fd, existing.st_mode & 07777) == 0;
    }
    // The close comes first in the expression so that it runs even when an earlier step failed.
    complete = ::close(fd) == 0 && complete;
    // The rename stays within one folder and swaps the file in one step; on failure the temporary
    // file is removed and the target keeps its old content.
    if (!complete ||
        ::renameat(file.folder, temporary.c_str(), file.folder, file.name.c_str()) != 0) {
        ::unlinkat(file.folder, temporary.c_str(), 0);
        return false;
    }
    syncFolder(file.folder, folderOf(file.name));
    return true;
}

} // namespace vivo::fs
