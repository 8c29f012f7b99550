#pragma once

#include <string>
#include <string_view>

namespace vivo {

// Trimming of UTF-8 text at both ends. Line breaks are LF, VT, FF, CR, U+0085,
// U+2028 and U+2029; white space adds the blanks and tab and the Unicode space
// separators (U+00A0, U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000).
std::string_view trimLineBreaks(std::string_view text);
std::string_view trimWhitespaceAndLineBreaks(std::string_view text);

// The text with each of those line breaks replaced by one blank.
std::string lineBreaksAsBlanks(std::string_view text);

} // namespace vivo
