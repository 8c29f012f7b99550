/*
 * Trims UTF-8 text at both ends and turns line breaks into blanks by comparing it with tables of
 * whole byte sequences. Two matchers report how many bytes a table entry takes up at the start or
 * end, and the loops cut that many until the answer is 0. The trimmed results are views into the
 * caller's text, so that text must outlive them; only the blanked text is a new string.
 */
#include "runtime/TextTrim.h"

#include <array>
#include <span>

namespace vivo {

namespace {

// Each entry is one complete UTF-8 sequence. Lead bytes never occur inside
// another character of valid UTF-8, so matching whole sequences at the ends
// never cuts a character apart.
constexpr std::array<std::string_view, 7> lineBreaks = {
    "\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9",
};

constexpr std::array<std::string_view, 25> whitespaceAndLineBreaks = {
    "\n",           "\v",           "\f",           "\r",
    "\xC2\x85",     "\xE2\x80\xA8", "\xE2\x80\xA9", " ",
    "\t",           "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

size_t leadingMatch(std::string_view text, std::span<const std::string_view> set) {
    for (auto candidate : set) {
        if (text.starts_with(candidate)) {
            return candidate.size();
        }
    }
    return 0;
}

size_t trailingMatch(std::string_view text, std::span<const std::string_view> set) {
    for (auto candidate : set) {
        if (text.ends_with(candidate)) {
            return candidate.size();
        }
    }
    return 0;
}

// Text made up wholly of set members is emptied by the first loop; the second then matches nothing
// and ends at once.
std::string_view trim(std::string_view text, std::span<const std::string_view> set) {
    while (size_t length = leadingMatch(text, set)) {
        text.remove_prefix(length);
    }
    while (size_t length = trailingMatch(text, set)) {
        text.remove_suffix(length);
    }
    return text;
}

} // namespace

std::string lineBreaksAsBlanks(std::string_view text) {
    std::string blanked;
    // Enough for the whole result, since a break of one to three bytes becomes one blank: "a",
    // U+2028, "b" shrinks from 5 bytes to 3, while CR LF gives two blanks.
    blanked.reserve(text.size());
    while (!text.empty()) {
        if (size_t length = leadingMatch(text, lineBreaks)) {
            blanked += ' ';
            text.remove_prefix(length);
        } else {
            blanked += text.front();
            text.remove_prefix(1);
        }
    }
    return blanked;
}

std::string_view trimLineBreaks(std::string_view text) {
    return trim(text, lineBreaks);
}

std::string_view trimWhitespaceAndLineBreaks(std::string_view text) {
    return trim(text, whitespaceAndLineBreaks);
}

} // namespace vivo
