#include "runtime/RtpEntry.h"

#include <optional>

namespace vivo {

namespace {

constexpr char32_t kNotACharacter = 0xFFFFFFFF;

struct Decoded {
    char32_t value;
    size_t length;
};

// One character of UTF-8 text. A byte that starts no complete sequence stands
// for itself, as a character that is neither white space nor a line break.
Decoded decodeAt(std::string_view text, size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || pos + length > text.size()) {
        return {kNotACharacter, 1};
    }
    char32_t value = lead & (0x7F >> length);
    for (size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[pos + index]);
        if ((next & 0xC0) != 0x80) {
            return {kNotACharacter, 1};
        }
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

// What ends a line for ^, $ and dot.
bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// What \s matches: tab, the line breaks and the Unicode space separators,
// U+180E included.
bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || isLineBreak(c) || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

size_t skipSpace(std::string_view text, size_t pos) {
    while (pos < text.size()) {
        const Decoded c = decodeAt(text, pos);
        if (!isSpace(c.value)) {
            break;
        }
        pos += c.length;
    }
    return pos;
}

// Offset of the next line break at or after pos, or the size. Only these
// bytes can start one, so the rest of a line is passed over byte by byte.
size_t nextLineBreak(std::string_view text, size_t pos) {
    for (; pos < text.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if ((byte >= 0x0A && byte <= 0x0D) ||
            ((byte == 0xC2 || byte == 0xE2) && isLineBreak(decodeAt(text, pos).value))) {
            break;
        }
    }
    return pos;
}

bool startsWithRtp(std::string_view text, size_t pos) {
    // No character outside ASCII folds to R, T or P.
    return text.size() - pos >= 3 && (text[pos] | 0x20) == 'r' && (text[pos + 1] | 0x20) == 't' &&
           (text[pos + 2] | 0x20) == 'p';
}

// The value when "RTP" is followed by "=", none otherwise. The blanks after
// "=" may run over line breaks; the value is the rest of the line where they
// end, without its trailing white space. When only white space follows, the
// pattern matches (if at all) one blank, which trims to "".
std::optional<std::string> valueAfterKey(std::string_view text, size_t afterKey) {
    size_t pos = skipSpace(text, afterKey);
    if (pos == text.size() || text[pos] != '=') {
        return std::nullopt;
    }
    pos = skipSpace(text, pos + 1);
    size_t end = pos;
    for (size_t at = pos; at < text.size();) {
        const Decoded c = decodeAt(text, at);
        if (isLineBreak(c.value)) {
            break;
        }
        at += c.length;
        if (!isSpace(c.value)) {
            end = at;
        }
    }
    return std::string(text.substr(pos, end - pos));
}

} // namespace

std::string rtpEntryOf(std::string_view iniText) {
    // Each round starts at the text's start or at a line break, where ^ holds;
    // the white space after it leads to the line's first character. A line
    // that does not hold the key is passed over up to its break, so every
    // byte is looked at a bounded number of times.
    size_t pos = 0;
    while (pos < iniText.size()) {
        pos = skipSpace(iniText, pos);
        if (pos == iniText.size()) {
            break;
        }
        if (startsWithRtp(iniText, pos)) {
            if (std::optional<std::string> value = valueAfterKey(iniText, pos + 3)) {
                return *value;
            }
        }
        pos = nextLineBreak(iniText, pos);
    }
    return {};
}

} // namespace vivo
