/*
 * Carries out the app's file calls: each path goes through access_.resolve with the mode the call
 * needs, and the resolved path goes to the functions in files::. Contents cross as UTF-8 text or
 * as base64, with both checks done here. Calls that replace, move away or delete an item also
 * refuse the writable root folders themselves, through writableTarget() and removable(). Refusals
 * made here are thrown as FileFailure.
 */
#include "app/facilities/FileSystemCore.h"

#include "app/facilities/FileOperations.h"
#include "app/platform/FileUrl.h"

#include <array>

namespace vivo {

namespace {

using Mode = FileAccess::Mode;

// A private codec until the facilities share one.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and cuts them into four digits of six, filling missing bytes with
// zeros. "hi" gives 0x686900, whose digits 26, 6 and 36 are "aGk", and "=" fills the fourth place.
std::string base64Encoded(const std::string& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t index = 0; index < bytes.size(); index += 3) {
        const size_t count = std::min<size_t>(3, bytes.size() - index);
        uint32_t group = 0;
        for (size_t offset = 0; offset < 3; ++offset) {
            group <<= 8;
            if (offset < count) {
                group |= static_cast<unsigned char>(bytes[index + offset]);
            }
        }
        for (size_t digit = 0; digit < 4; ++digit) {
            // `count` bytes need count + 1 digits, so one byte gives two digits and two "=".
            text += digit <= count ? kBase64Alphabet[(group >> (18 - 6 * digit)) & 0x3F] : '=';
        }
    }
    return text;
}

// Gathers six bits per digit and emits a byte whenever eight are there. "aGk=" emits "h" after the
// second digit and "i" after the third, dropping the two bits left over. Spaces and line breaks
// are skipped, and empty text gives empty bytes.
std::optional<std::string> base64Decoded(const std::string& text) {
    std::array<int, 256> values{};
    values.fill(-1);
    for (int index = 0; index < 64; ++index) {
        values[static_cast<unsigned char>(kBase64Alphabet[index])] = index;
    }
    std::string bytes;
    uint32_t group = 0;
    int bits = 0;
    size_t padding = 0;
    size_t digits = 0;
    for (const char character : text) {
        if (character == '\n' || character == '\r' || character == ' ') {
            continue;
        }
        if (character == '=') {
            ++padding;
            continue;
        }
        const int value = values[static_cast<unsigned char>(character)];
        // Besides characters outside the alphabet, a digit after "=" is refused, since padding may
        // only end the text.
        if (value < 0 || padding > 0) {
            return std::nullopt;
        }
        ++digits;
        // Bits already emitted shift out at the top; at most 12 are pending, so 32 are plenty.
        group = (group << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    // A single digit left over holds six bits, too few for a byte. Padding may be left out, so
    // "aGk" passes, but if present it must fill up the last group of four.
    if (digits % 4 == 1 || padding > 2 || (padding > 0 && (digits + padding) % 4 != 0)) {
        return std::nullopt;
    }
    return bytes;
}

// Takes the sequence length from the lead byte, gathers the code point from the bytes that follow
// and then checks its range. Empty text passes.
bool isUtf8(const std::string& text) {
    size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        size_t length = 0;
        uint32_t point = 0;
        if (lead < 0x80) {
            ++index;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (index + length > text.size()) {
            return false;
        }
        for (size_t offset = 1; offset < length; ++offset) {
            const auto next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 AF
        // decodes to 0x2F, below 0x80, so this overlong form is refused, as are the surrogates
        // D800 to DFFF.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        index += length;
    }
    return true;
}

} // namespace

std::string FileSystemCore::readText(const std::string& path) const {
    auto text = files::readFile(access_.resolve(path, Mode::read));
    // Checked because the result is handed on as text; other bytes can be read through
    // readBase64().
    if (!isUtf8(text)) {
        throw FileFailure("E_INVALID", path + " is not UTF-8 text; read it as base64");
    }
    return text;
}

std::string FileSystemCore::readBase64(const std::string& path) const {
    return base64Encoded(files::readFile(access_.resolve(path, Mode::read)));
}

void FileSystemCore::writeText(const std::string& path, const std::string& text) const {
    files::writeFileAtomically(writableTarget(path), text);
}

void FileSystemCore::writeBase64(const std::string& path, const std::string& base64) const {
    // Decoded before anything is written, so bad contents leave an existing file unchanged.
    const auto bytes = base64Decoded(base64);
    if (!bytes) {
        throw FileFailure("E_INVALID", "the contents for " + path + " are not base64");
    }
    files::writeFileAtomically(writableTarget(path), *bytes);
}

// A missing item is an answer, not an error: the record then has exists false and no size or
// modificationTime. The uri is that of the resolved path.
Value FileSystemCore::getInfo(const std::string& path) const {
    const auto resolved = access_.resolve(path, Mode::read);
    const auto info = files::itemInfo(resolved);
    Value record = {{"exists", info.exists},
                    {"isDirectory", info.isDirectory},
                    {"uri", fileUrlFromPath(resolved)}};
    if (info.exists) {
        record["size"] = info.size;
        record["modificationTime"] = info.modificationTime;
    }
    return record;
}

std::vector<std::string> FileSystemCore::list(const std::string& path) const {
    return files::listFolder(access_.resolve(path, Mode::read));
}

void FileSystemCore::makeDirectory(const std::string& path, bool intermediates) const {
    files::makeFolder(access_.resolve(path, Mode::write), intermediates);
}

void FileSystemCore::move(const std::string& from, const std::string& to) const {
    // The source disappears, so it needs write access and must not be a root; copy() only asks to
    // read it.
    files::movePath(removable(from), access_.resolve(to, Mode::write));
}

void FileSystemCore::copy(const std::string& from, const std::string& to) const {
    files::copyPath(access_.resolve(from, Mode::read), access_.resolve(to, Mode::write));
}

bool FileSystemCore::remove(const std::string& path) const {
    return files::deletePath(removable(path));
}

// Writing replaces the target by a rename, which cannot work on a root folder, so it is refused up
// front as E_INVALID.
std::string FileSystemCore::writableTarget(const std::string& path) const {
    const auto resolved = access_.resolve(path, Mode::write);
    if (access_.isWritableRoot(resolved)) {
        throw FileFailure("E_INVALID", path + " is a folder");
    }
    return resolved;
}

// The same test as in writableTarget(), but reported as E_NOT_ALLOWED: items inside a root may go,
// the root itself must stay.
std::string FileSystemCore::removable(const std::string& path) const {
    const auto resolved = access_.resolve(path, Mode::write);
    if (access_.isWritableRoot(resolved)) {
        throw FileFailure("E_NOT_ALLOWED", path + " is one of the app's own folders");
    }
    return resolved;
}

} // namespace vivo
