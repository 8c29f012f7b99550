#pragma once

#include <cstdarg>
#include <optional>
#include <string>

namespace vivo {

// The text kept for one core log call: "L<level> <message>", the message
// formatted printf-style and trimmed of line breaks at both ends. None when the
// format is null, cannot be formatted, or formats to nothing.
std::optional<std::string> coreLogText(int level, const char* format, va_list arguments);

} // namespace vivo
