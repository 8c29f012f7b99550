/*
 * Turns one printf-style log call from the core into a line with its level in front, or into
 * nothing.
 */
#include "runtime/CoreLog.h"

#include "runtime/TextTrim.h"

#include <cstdio>
#include <string_view>

namespace vivo {

namespace {

std::optional<std::string> formatMessage(const char* format, va_list arguments) {
    // First pass measures, second writes: messages have no length limit.
    va_list measuring;
    // vsnprintf uses up the list it is given, so each pass gets its own copy.
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) {
        return std::nullopt;
    }
    std::string message(static_cast<size_t>(length), '\0');
    va_list writing;
    va_copy(writing, arguments);
    // For "abc" the length is 3 and 4 is passed, as the size includes the closing zero, which
    // lands on the string's own terminator.
    int written = std::vsnprintf(message.data(), message.size() + 1, format, writing);
    va_end(writing);
    if (written != length) {
        return std::nullopt;
    }
    return message;
}

} // namespace

std::optional<std::string> coreLogText(int level, const char* format, va_list arguments) {
    if (format == nullptr) {
        return std::nullopt;
    }
    auto message = formatMessage(format, arguments);
    // Tested before trimming, so a lone line break at level 1 still gives "L1 ".
    if (!message || message->empty()) {
        return std::nullopt;
    }
    return "L" + std::to_string(level) + " " + std::string(trimLineBreaks(*message));
}

} // namespace vivo
