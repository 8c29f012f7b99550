#pragma once

#include <cstddef>
#include <string_view>

namespace vivo {

// The line breaks of UTF-8 text: LF, VT, FF, CR, U+0085, U+2028 and U+2029.
// Each starts with an ASCII or lead byte, never with a continuation byte, so
// looking byte by byte never matches inside another character.

// Length of the line break that starts at pos; 0 when none does.
size_t lineBreakLengthAt(std::string_view text, size_t pos);

// Offset of the first line break at or after pos; the size when none follows.
// Runs of ASCII without a break are passed eight bytes at a time.
size_t nextLineBreak(std::string_view text, size_t pos);

} // namespace vivo
