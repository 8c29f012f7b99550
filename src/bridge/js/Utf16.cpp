/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, and measures the UTF-8 size of
 * UTF-16 text without building it. The two conversions never fail: malformed bytes and unpaired
 * surrogates become U+FFFD. utf8SizeOf instead answers none for an unpaired surrogate, so a size
 * is given only for text that converts without loss.
 */
#include "bridge/js/Utf16.h"

#include <cstdint>

namespace vivo::js {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Continuation bytes have the form 10xxxxxx, which no lead byte has.
bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one code point at `at`, advancing it; malformed input gives U+FFFD
// and skips one byte.
char32_t decodeUtf8(std::string_view text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t point = 0;
    // The lowest point that needs this many bytes; anything below it was written longer than
    // necessary.
    char32_t smallest = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
        smallest = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    // A sequence cut off by the end is refused before its missing bytes are read. Only the lead is
    // skipped, so E2 82 alone gives two replacements, one for each byte.
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(byte)) {
            // Skipping just the lead lets the byte that broke the sequence be decoded afresh, so a
            // plain letter there is not lost.
            ++at;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        point = (point << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and points beyond Unicode are not text.
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return point;
}

// Reverses decodeUtf8: 0x20AC takes the third branch and gives E2 82 AC. The point must be at most
// 0x10FFFF and no surrogate; nothing checks that here, and the callers replace unpaired surrogates
// first.
void encodeUtf8(char32_t point, std::string& out) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no sequence gives more units than it has bytes; four bytes give
    // two.
    out.reserve(utf8.size());
    size_t at = 0;
    while (at < utf8.size()) {
        const char32_t point = decodeUtf8(utf8, at);
        if (point < 0x10000) {
            out.push_back(static_cast<char16_t>(point));
        } else {
            // The 20 bits left after subtracting 0x10000 are split in halves. For 0x1F600 the
            // offset is 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            const char32_t offset = point - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Only a starting size: one unit can take up to three bytes, so the string may still grow.
    out.reserve(utf16.size());
    for (size_t at = 0; at < utf16.size(); ++at) {
        const char16_t unit = utf16[at];
        // The length is tested before the next unit is read, so a high surrogate at the very end
        // counts as unpaired.
        if (isHighSurrogate(unit) && at + 1 < utf16.size() && isLowSurrogate(utf16[at + 1])) {
            const char32_t point =
                0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(utf16[at + 1]) - 0xDC00);
            encodeUtf8(point, out);
            // The pair used two units; the loop itself steps over only one.
            ++at;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            encodeUtf8(kReplacement, out);
        } else {
            encodeUtf8(unit, out);
        }
    }
    return out;
}

// Walks the units as utf16ToUtf8 does, and its limits must stay in step with encodeUtf8. The units
// 0xE9 and 0x20AC give 2 + 3 = 5; empty text gives 0, which is distinct from none.
std::optional<size_t> utf8SizeOf(std::u16string_view utf16) {
    size_t size = 0;
    for (size_t at = 0; at < utf16.size(); ++at) {
        const char16_t unit = utf16[at];
        if (isHighSurrogate(unit) && at + 1 < utf16.size() && isLowSurrogate(utf16[at + 1])) {
            size += 4;
            ++at;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            return std::nullopt;
        } else {
            size += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
    }
    return size;
}

} // namespace vivo::js
