#include "platform/fs/TextFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vivo::fs {

namespace {

struct WholeFile {
    std::vector<unsigned char> bytes;
    std::string error; // empty once read
    bool missing = false;
};

WholeFile failedWith(const std::string& path, int failure) {
    WholeFile file;
    file.error = "cannot read " + path + ": " + std::strerror(failure);
    file.missing = failure == ENOENT;
    return file;
}

std::string tooLarge(const std::string& path, size_t limit) {
    return path + " is larger than " + std::to_string(limit) + " bytes";
}

WholeFile failedBecause(std::string error) {
    WholeFile file;
    file.error = std::move(error);
    return file;
}

// Why the entry is not read, or "" when it may be.
std::string refusal(const std::string& path, const struct stat& info, std::optional<size_t> limit) {
    if (S_ISLNK(info.st_mode)) {
        return path + " is a symbolic link";
    }
    if (!S_ISREG(info.st_mode)) {
        return path + " is not a regular file";
    }
    if (limit && static_cast<unsigned long long>(info.st_size) > *limit) {
        return tooLarge(path, *limit);
    }
    return {};
}

void readAll(int fd, const std::string& path, std::optional<size_t> limit, WholeFile& file) {
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            file = failedWith(path, errno);
            return;
        }
        if (count == 0) {
            return;
        }
        file.bytes.insert(file.bytes.end(), chunk, chunk + count);
        // A file that grows while it is read must stop somewhere too.
        if (limit && file.bytes.size() > *limit) {
            file = failedBecause(tooLarge(path, *limit));
            return;
        }
    }
}

// Reads a whole regular file of at most `limit` bytes. A FIFO would block
// and a device may never end, so neither is even opened; the descriptor is
// checked again in case the entry changed in between.
WholeFile readWhole(const std::string& path, Symlinks symlinks, std::optional<size_t> limit) {
    const bool follow = symlinks == Symlinks::follow;
    struct stat info {};
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        return failedWith(path, errno);
    }
    if (std::string why = refusal(path, info, limit); !why.empty()) {
        return failedBecause(std::move(why));
    }
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return failedWith(path, errno);
    }
    WholeFile file;
    if (::fstat(fd, &info) != 0) {
        file = failedWith(path, errno);
    } else if (std::string why = refusal(path, info, limit); !why.empty()) {
        file = failedBecause(std::move(why));
    } else {
        file.bytes.reserve(static_cast<size_t>(info.st_size));
        readAll(fd, path, limit, file);
    }
    ::close(fd);
    return file;
}

ReadResult failedRead(const WholeFile& file) {
    ReadResult result;
    result.error = file.error;
    result.missing = file.missing;
    return result;
}

ReadResult failedDecoding(const std::string& path, const std::string& why) {
    ReadResult result;
    result.error = path + " " + why;
    return result;
}

// Offset of the first byte that breaks UTF-8, or the size when there is none.
size_t firstInvalidUtf8Offset(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++pos;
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
            return pos;
        }
        if (pos + length > bytes.size()) {
            return pos;
        }
        const auto second = static_cast<unsigned char>(bytes[pos + 1]);
        if (second < low || second > high) {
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
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string& contents) {
    size_t written = 0;
    while (written < contents.size()) {
        const ssize_t count = ::write(fd, contents.data() + written, contents.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

// Makes the rename itself durable; the content is already on disk.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<std::vector<unsigned char>> readBytes(const std::string& path) {
    WholeFile file = readWhole(path, Symlinks::follow, std::nullopt);
    if (!file.error.empty()) {
        return std::nullopt;
    }
    return std::move(file.bytes);
}

bool isValidUtf8(std::string_view bytes) {
    return firstInvalidUtf8Offset(bytes) == bytes.size();
}

ReadResult readUtf8(const std::string& path, Symlinks symlinks) {
    const WholeFile file = readWhole(path, symlinks, kMaxTextFileBytes);
    if (!file.error.empty()) {
        return failedRead(file);
    }
    const std::vector<unsigned char>& bytes = file.bytes;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t invalid = firstInvalidUtf8Offset(text);
    if (invalid != text.size()) {
        return failedDecoding(path, "is not valid UTF-8 (byte " + hexByte(bytes[invalid]) +
                                        " at offset " + std::to_string(invalid) + ")");
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    ReadResult result;
    result.text = std::string(text);
    return result;
}

ReadResult readWindows1252(const std::string& path, Symlinks symlinks) {
    WholeFile file = readWhole(path, symlinks, kMaxTextFileBytes);
    if (!file.error.empty()) {
        return failedRead(file);
    }
    std::vector<unsigned char>& bytes = file.bytes;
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
    const int failure = errno;
    ::iconv_close(converter);
    if (converted == static_cast<size_t>(-1)) {
        const size_t offset = bytes.size() - inLeft;
        if (failure == EILSEQ && offset < bytes.size()) {
            return failedDecoding(path, "is not valid Windows-1252 (undefined byte " +
                                            hexByte(bytes[offset]) + " at offset " +
                                            std::to_string(offset) + ")");
        }
        return failedDecoding(path, std::string("cannot be decoded: ") + std::strerror(failure));
    }
    decoded.resize(decoded.size() - outLeft);
    ReadResult result;
    result.text = std::move(decoded);
    return result;
}

bool writeAtomically(const std::string& path, const std::string& contents) {
    struct stat existing {};
    const bool keepMode = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    std::string temporary;
    int fd = -1;
    while (fd < 0) {
        temporary = temporaryPathBeside(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }

    bool complete = writeAll(fd, contents) && ::fsync(fd) == 0;
    if (complete && keepMode) {
        complete = ::fchmod(fd, existing.st_mode & 07777) == 0;
    }
    complete = ::close(fd) == 0 && complete;
    if (!complete || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

} // namespace vivo::fs
