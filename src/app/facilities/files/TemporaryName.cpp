/*
 * Builds names for temporaries and reads the maker's pid back out of them. The two functions must
 * agree on the layout: a change to the marker, the letters or their number makes temporaries
 * already on disk unrecognisable to temporaryMaker.
 */
#include "app/facilities/files/TemporaryName.h"

#include <unistd.h>

#include <random>

namespace vivo::files {

namespace {

constexpr std::string_view kMarker = ".vivo-part-";
constexpr size_t kRandomLetters = 8;
// With the marker, a pid and the letters, well below the 255 bytes of a name.
constexpr size_t kMaxNameStart = 128;
constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// At most `limit` bytes of `name`, not ending inside a UTF-8 sequence, so
// the temporary's name still reads as text.
std::string_view startOf(std::string_view name, size_t limit) {
    if (name.size() <= limit) {
        return name;
    }
    size_t end = limit;
    // name[end] is the first byte cut off; while it is a continuation byte, the cut moves back.
    // With a limit of 128 and a three-byte character starting at byte 127, 127 bytes are kept.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.substr(0, end);
}

bool isLetter(char c) {
    return kLetters.find(c) != std::string_view::npos;
}

} // namespace

std::string temporaryNameFor(std::string_view name) {
    std::random_device random;
    std::string temporary = ".";
    temporary += startOf(name, kMaxNameStart);
    temporary += kMarker;
    temporary += std::to_string(::getpid());
    temporary += '-';
    for (size_t index = 0; index < kRandomLetters; ++index) {
        temporary += kLetters[random() % kLetters.size()];
    }
    return temporary;
}

std::optional<pid_t> temporaryMaker(std::string_view name) {
    // The last marker counts, since the target's own name may contain one. A position below 2
    // leaves no room for the dot and at least one byte of that name.
    const size_t marker = name.rfind(kMarker);
    if (name.empty() || name.front() != '.' || marker == std::string_view::npos || marker < 2) {
        return std::nullopt;
    }
    std::string_view rest = name.substr(marker + kMarker.size());
    const size_t dash = rest.find('-');
    // At most nine digits, so the sum below cannot overflow: 999,999,999 fits a 32-bit pid_t.
    if (dash == 0 || dash == std::string_view::npos || dash > 9 ||
        rest.size() != dash + 1 + kRandomLetters) {
        return std::nullopt;
    }
    pid_t pid = 0;
    for (const char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (c - '0');
    }
    for (const char c : rest.substr(dash + 1)) {
        if (!isLetter(c)) {
            return std::nullopt;
        }
    }
    // Zero is refused because kill() takes pid 0 to mean the caller's own process group.
    return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

} // namespace vivo::files
