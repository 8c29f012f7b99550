/*
 * Finds the breaks of UTF-8 text by stepping over whole words that cannot start one and testing
 * the remaining positions byte by byte.
 */
#include "runtime/LineBreaks.h"

#include "runtime/AsciiWords.h"

namespace vivo {

size_t lineBreakLengthAt(std::string_view text, size_t pos) {
    // Past the end this yields 0, so a sequence cut off by the end of the text is no break.
    const auto byteAt = [&](size_t at) {
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
    };
    const unsigned char lead = byteAt(pos);
    // CR and LF count separately: "\r\n" is two breaks of length 1.
    if (lead >= '\n' && lead <= '\r') {
        return 1;
    }
    if (lead == 0xC2) {
        return byteAt(pos + 1) == 0x85 ? 2 : 0; // U+0085
    }
    if (lead == 0xE2 && byteAt(pos + 1) == 0x80) {
        const unsigned char last = byteAt(pos + 2);
        return last == 0xA8 || last == 0xA9 ? 3 : 0; // U+2028, U+2029
    }
    return 0;
}

size_t nextLineBreak(std::string_view text, size_t pos) {
    while (pos < text.size()) {
        if (pos + words::kSize <= text.size()) {
            // Only an ASCII break or a byte outside ASCII can start one.
            const uint64_t word = words::at(text, pos);
            const uint64_t candidates = words::asciiBreakBytes(word) | words::nonAsciiBytes(word);
            // In "abc\ndefg" this steps 3 bytes, onto the LF.
            pos += words::firstFlagged(candidates);
            if (candidates == 0) {
                continue;
            }
        }
        if (lineBreakLengthAt(text, pos) != 0) {
            return pos;
        }
        ++pos;
    }
    return pos;
}

} // namespace vivo
