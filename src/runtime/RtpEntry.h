#pragma once

#include <string>
#include <string_view>

namespace vivo {

// The RTP folder an RPG_RT.ini text names: the value of the first line that
// matches "(?mi)^\s*RTP\s*=\s*(.+?)\s*$", trimmed of white space and line
// breaks; "" when there is none. White space (\s) is the Unicode set the
// pattern uses, and every line break (LF, VT, FF, CR, U+0085, U+2028, U+2029)
// ends a line; because \s spans line breaks, "RTP=" followed by the line
// "Foo=1" names "Foo=1". One pass over valid UTF-8 text, whatever its shape.
std::string rtpEntryOf(std::string_view iniText);

} // namespace vivo
