#include "runtime/TextLines.h"

#include "runtime/LineBreaks.h"

#include <array>

namespace vivo {

namespace {

constexpr std::array<std::string_view, 7> kLineBreaks = {
    "\n",           "\v", "\f", "\r",
    "\xC2\x85",     // U+0085 next line
    "\xE2\x80\xA8", // U+2028 line separator
    "\xE2\x80\xA9", // U+2029 paragraph separator
};

// Tab and the Unicode space separators.
constexpr std::array<std::string_view, 18> kWhiteSpace = {
    "\t",           " ",
    "\xC2\xA0",     // U+00A0 no-break space
    "\xE1\x9A\x80", // U+1680 ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", // U+2000 to U+200A
    "\xE2\x80\xAF", // U+202F narrow no-break space
    "\xE2\x81\x9F", // U+205F medium mathematical space
    "\xE3\x80\x80", // U+3000 ideographic space
};

template <size_t N>
size_t lengthOfLeading(std::string_view text, const std::array<std::string_view, N>& set) {
    for (const auto candidate : set) {
        if (text.starts_with(candidate)) {
            return candidate.size();
        }
    }
    return 0;
}

template <size_t N>
size_t lengthOfTrailing(std::string_view text, const std::array<std::string_view, N>& set) {
    for (const auto candidate : set) {
        if (text.ends_with(candidate)) {
            return candidate.size();
        }
    }
    return 0;
}

bool isAsciiBlank(unsigned char byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Every ASCII member of the two sets is one byte, and the last byte of a
// longer character is never ASCII: an ASCII byte at either end decides.
size_t blankLengthAtStart(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    if (const auto byte = static_cast<unsigned char>(text.front()); byte < 0x80) {
        return isAsciiBlank(byte) ? 1 : 0;
    }
    const size_t length = lengthOfLeading(text, kLineBreaks);
    return length != 0 ? length : lengthOfLeading(text, kWhiteSpace);
}

size_t blankLengthAtEnd(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    if (const auto byte = static_cast<unsigned char>(text.back()); byte < 0x80) {
        return isAsciiBlank(byte) ? 1 : 0;
    }
    const size_t length = lengthOfTrailing(text, kLineBreaks);
    return length != 0 ? length : lengthOfTrailing(text, kWhiteSpace);
}

} // namespace

std::optional<std::string_view> LineReader::next() {
    if (done_) {
        return std::nullopt;
    }
    const size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] >= '\n' && text_[pos_] <= '\r') {
        ++pos_; // an empty line: common enough to skip the search
        return text_.substr(start, 0);
    }
    pos_ = nextLineBreak(text_, pos_);
    if (pos_ == text_.size()) {
        done_ = true;
        return text_.substr(start);
    }
    const std::string_view line = text_.substr(start, pos_ - start);
    pos_ += lineBreakLengthAt(text_, pos_);
    return line;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    LineReader reader(text);
    while (const std::optional<std::string_view> line = reader.next()) {
        lines.emplace_back(*line);
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index != 0) {
            text += '\n';
        }
        text += lines[index];
    }
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (const size_t length = blankLengthAtStart(text)) {
        text.remove_prefix(length);
    }
    while (const size_t length = blankLengthAtEnd(text)) {
        text.remove_suffix(length);
    }
    return text;
}

} // namespace vivo
