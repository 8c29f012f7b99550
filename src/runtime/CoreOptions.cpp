/*
 * Extracts the default value from a libretro option text by cutting at the first ";" and then at
 * the first "|".
 */
#include "runtime/CoreOptions.h"

#include "runtime/TextTrim.h"

#include <string_view>

namespace vivo {

std::optional<std::string> coreOptionDefault(const char* valueText) {
    if (valueText == nullptr) {
        return std::nullopt;
    }
    std::string_view text(valueText);
    // Only the first ";" separates: descriptions never hold one, options may.
    size_t separator = text.find(';');
    if (separator == std::string_view::npos || separator + 1 == text.size()) {
        return std::nullopt;
    }
    std::string_view options = trimWhitespaceAndLineBreaks(text.substr(separator + 1));
    // "Mode; Off|On" gives "Off". Without a "|", find returns npos and substr keeps the whole
    // rest.
    std::string_view first = trimWhitespaceAndLineBreaks(options.substr(0, options.find('|')));
    if (first.empty()) {
        return std::nullopt;
    }
    return std::string(first);
}

} // namespace vivo
