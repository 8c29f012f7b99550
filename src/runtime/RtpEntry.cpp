#include "runtime/RtpEntry.h"

#include "runtime/AsciiWords.h"
#include "runtime/LineBreaks.h"

#include <array>
#include <cstdint>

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
constexpr bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// What \s matches: tab, the line breaks and the Unicode space separators,
// U+180E included.
constexpr bool isIniSpace(char32_t c) {
    return c == ' ' || c == '\t' || isLineBreak(c) || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isAsciiLineBreak(unsigned char byte) {
    return byte >= '\n' && byte <= '\r';
}

bool isAsciiSpace(unsigned char byte) {
    return byte == ' ' || byte == '\t' || isAsciiLineBreak(byte);
}

// Past the ASCII white space that starts at pos, a word at a time; notes
// whether it held a line break.
size_t skipAsciiSpace(std::string_view text, size_t pos, bool& lineBreak) {
    using namespace words;
    while (pos + kSize <= text.size()) {
        const uint64_t word = at(text, pos);
        // The long runs met in practice: blanks, or nothing but line feeds.
        if (word == kOnes * ' ' || word == kOnes * '\n') {
            lineBreak = lineBreak || word == kOnes * '\n';
            pos += kSize;
            continue;
        }
        const size_t length = firstFlagged(~asciiSpaceBytes(word) & kHighBits);
        lineBreak = lineBreak || firstFlagged(asciiBreakBytes(word)) < length;
        pos += length;
        if (length < kSize) {
            return pos;
        }
    }
    for (; pos < text.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x80 || !isAsciiSpace(byte)) {
            break;
        }
        lineBreak = lineBreak || isAsciiLineBreak(byte);
    }
    return pos;
}

// The first character at or after pos that is not white space, or the size.
size_t skipSpace(std::string_view text, size_t pos) {
    bool lineBreak = false; // no matter here
    while ((pos = skipAsciiSpace(text, pos, lineBreak)) < text.size()) {
        const Decoded c = decodeAt(text, pos);
        if (!isIniSpace(c.value)) {
            break;
        }
        pos += c.length;
    }
    return pos;
}

// The value that starts at pos: the rest of its line without trailing white
// space. The character at pos is none.
std::string valueFrom(std::string_view text, size_t pos) {
    using namespace words;
    const size_t lineEnd = nextLineBreak(text, pos);
    size_t end = pos;
    for (size_t next = pos; next < lineEnd;) {
        if (next + kSize <= lineEnd && nonAsciiBytes(at(text, next)) == 0) {
            if (asciiSpaceBytes(at(text, next)) != kHighBits) {
                // Something visible in these eight bytes: the last of it.
                size_t visible = next + kSize;
                while (isAsciiSpace(static_cast<unsigned char>(text[visible - 1]))) {
                    --visible;
                }
                end = visible;
            }
            next += kSize;
            continue;
        }
        const Decoded c = decodeAt(text, next);
        next += c.length;
        if (!isIniSpace(c.value)) {
            end = next;
        }
    }
    return std::string(text.substr(pos, end - pos));
}

// "^\s*RTP\s*=" as a machine over characters. ^ holds after a line break, so
// each state says where the scan stands on its line.
enum State : uint8_t {
    kLineStart,    // only white space since the text's start or a line break
    kR,            // "R" first on its line
    kRT,           // "RT" first on its line
    kKey,          // "RTP" first on its line, then white space
    kKeyLineStart, // the same, and the white space held a line break
    kRestOfLine,   // the line holds something else: wait for its break
    kEquals,       // "=" after the key: the match
    kStateCount
};

enum CharClass : uint8_t { kBlank, kBreak, kLetterR, kLetterT, kLetterP, kEqualsSign, kOther };

constexpr State kNext[kStateCount][7] = {
    // blank, break, R, T, P, "=", other
    {kLineStart, kLineStart, kR, kRestOfLine, kRestOfLine, kRestOfLine, kRestOfLine},
    {kRestOfLine, kLineStart, kRestOfLine, kRT, kRestOfLine, kRestOfLine, kRestOfLine},
    {kRestOfLine, kLineStart, kRestOfLine, kRestOfLine, kKey, kRestOfLine, kRestOfLine},
    {kKey, kKeyLineStart, kRestOfLine, kRestOfLine, kRestOfLine, kEquals, kRestOfLine},
    {kKeyLineStart, kKeyLineStart, kR, kRestOfLine, kRestOfLine, kEquals, kRestOfLine},
    {kRestOfLine, kLineStart, kRestOfLine, kRestOfLine, kRestOfLine, kRestOfLine, kRestOfLine},
    {kEquals, kEquals, kEquals, kEquals, kEquals, kEquals, kEquals},
};

constexpr CharClass classOf(char32_t c) {
    switch (c) {
    case 'R':
    case 'r':
        return kLetterR; // no character outside ASCII folds to R, T or P
    case 'T':
    case 't':
        return kLetterT;
    case 'P':
    case 'p':
        return kLetterP;
    case '=':
        return kEqualsSign;
    default:
        return isLineBreak(c) ? kBreak : isIniSpace(c) ? kBlank : kOther;
    }
}

// The next state for every state and ASCII character, in one look-up.
constexpr auto kNextForAscii = [] {
    std::array<std::array<State, 128>, kStateCount> next{};
    for (size_t state = 0; state < kStateCount; ++state) {
        for (char32_t c = 0; c < 128; ++c) {
            next[state][c] = kNext[state][classOf(c)];
        }
    }
    return next;
}();

} // namespace

std::string rtpEntryOf(std::string_view iniText) {
    // One step per character up to the "=", white space and the rest of a
    // line passed words at a time; then one pass over the value's line.
    State state = kLineStart;
    size_t pos = 0;
    while (pos < iniText.size()) {
        const auto byte = static_cast<unsigned char>(iniText[pos]);
        if (byte < 0x80) {
            if (isAsciiSpace(byte) &&
                (state == kLineStart || state == kKey || state == kKeyLineStart)) {
                // White space changes nothing here but a line break after the
                // key.
                bool lineBreak = false;
                pos = skipAsciiSpace(iniText, pos, lineBreak);
                state = state == kKey && lineBreak ? kKeyLineStart : state;
                continue;
            }
            state = kNextForAscii[state][byte];
            ++pos;
        } else {
            const Decoded c = decodeAt(iniText, pos);
            state = kNext[state][classOf(c.value)];
            pos += c.length;
        }
        if (state == kEquals) {
            // The blanks after "=" may run over line breaks. When only white
            // space follows, the pattern matches (if at all) one blank, which
            // trims to "".
            const size_t value = skipSpace(iniText, pos);
            return value < iniText.size() ? valueFrom(iniText, value) : std::string();
        }
        if (state == kRestOfLine) {
            // Nothing on this line matters any more.
            pos = nextLineBreak(iniText, pos);
        }
    }
    return {};
}

} // namespace vivo
