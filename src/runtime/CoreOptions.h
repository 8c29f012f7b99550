#pragma once

#include <optional>
#include <string>

namespace vivo {

// The default of a core option from its libretro value text
// "Description; first|second|...": the first option, trimmed. None when the
// text is null, has no ";", has nothing after it, or the first option is empty.
std::optional<std::string> coreOptionDefault(const char* valueText);

} // namespace vivo
