/*
 * Turns bytes into base64 text and back. Both encode wrappers lead to the pointer-and-size
 * version, which maps three bytes to four symbols. decode reverses this through a 256-entry table
 * built at compile time from the same alphabet, and decodeToString only repackages its result. No
 * state is shared beyond these constant tables.
 */
#include "app/facilities/shared/Base64.h"

#include <array>

namespace vivo::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kInvalid = -1;

constexpr std::array<int8_t, 256> decodingTable() {
    std::array<int8_t, 256> table{};
    // Every slot starts as invalid, because a zero would read as the symbol A.
    for (auto& entry : table) {
        entry = kInvalid;
    }
    for (int index = 0; index < 64; ++index) {
        table[static_cast<uint8_t>(kAlphabet[index])] = static_cast<int8_t>(index);
    }
    return table;
}

constexpr auto kDecoding = decodingTable();

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
}

} // namespace

std::string encode(const uint8_t* data, size_t size) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols.
    text.reserve((size + 2) / 3 * 4);
    size_t index = 0;
    for (; index + 3 <= size; index += 3) {
        const uint32_t group = (uint32_t{data[index]} << 16) | (uint32_t{data[index + 1]} << 8) |
                               uint32_t{data[index + 2]};
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    const size_t rest = size - index;
    if (rest == 1) {
        const uint32_t group = uint32_t{data[index]} << 16;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += "==";
    } else if (rest == 2) {
        // The missing third byte counts as zero bits: "Ma" (77, 97) gives the indices 19, 22 and
        // 4, so the text is "TWE=".
        const uint32_t group = (uint32_t{data[index]} << 16) | (uint32_t{data[index + 1]} << 8);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}

std::string encode(std::string_view bytes) {
    return encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string encode(const std::vector<uint8_t>& bytes) {
    return encode(bytes.data(), bytes.size());
}

std::optional<std::vector<uint8_t>> decode(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    uint32_t group = 0;
    int symbols = 0; // symbols in the current group of four
    int padding = 0; // '=' seen; only whitespace and more '=' may follow
    for (const char c : text) {
        if (isSpace(c)) {
            continue;
        }
        if (c == '=') {
            ++padding;
            continue;
        }
        // The cast keeps bytes from 128 up from becoming negative indices.
        const int8_t value = kDecoding[static_cast<uint8_t>(c)];
        if (value == kInvalid || padding > 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++symbols == 4) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
            symbols = 0;
        }
    }
    // Padding only completes a group: "xx==" or "xxx=".
    if (symbols == 1 || (padding > 0 && (symbols < 2 || symbols + padding != 4))) {
        // One symbol holds only 6 bits, too few for a byte. "TQ=" fails because 2 + 1 is not 4,
        // and "TWFu=" because its group is already full.
        return std::nullopt;
    }
    if (symbols == 2) {
        bytes.push_back(static_cast<uint8_t>(group >> 4));
    } else if (symbols == 3) {
        // Three symbols hold 18 bits, of which the top 16 are the bytes: "TWE" gives 79236, so >>
        // 10 yields 77, and >> 2, cut to 8 bits, yields 97.
        bytes.push_back(static_cast<uint8_t>(group >> 10));
        bytes.push_back(static_cast<uint8_t>(group >> 2));
    }
    return bytes;
}

std::optional<std::string> decodeToString(std::string_view text) {
    auto bytes = decode(text);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

} // namespace vivo::base64
