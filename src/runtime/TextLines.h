#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vivo {

// Splits UTF-8 text at every line-break character: LF, VT, FF, CR, U+0085,
// U+2028 and U+2029. Each break ends one line, so CR LF leaves an empty line
// between, a text ending in a break has an empty last line, and the empty text
// is one empty line.
std::vector<std::string> splitLines(std::string_view text);

// Joins the lines with one LF each, nothing after the last.
std::string joinLines(const std::vector<std::string>& lines);

// The text without white space (Unicode space separators and tab) and
// line-break characters at either end.
std::string_view trimmed(std::string_view text);

} // namespace vivo
