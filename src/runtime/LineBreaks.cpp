#include "runtime/LineBreaks.h"

#include "runtime/AsciiWords.h"

namespace vivo {

size_t lineBreakLengthAt(std::string_view text, size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= '\n' && byte <= '\r') {
        return 1;
    }
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("\xC2\x85")) {
        return 2;
    }
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
        return 3;
    }
    return 0;
}

size_t nextLineBreak(std::string_view text, size_t pos) {
    while (pos < text.size()) {
        if (pos + words::kSize <= text.size()) {
            // Only an ASCII break or a byte outside ASCII can start one.
            const uint64_t word = words::at(text, pos);
            const uint64_t candidates = words::asciiBreakBytes(word) | words::nonAsciiBytes(word);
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
