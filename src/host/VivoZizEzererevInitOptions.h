#pragma once

#include "bridge/Value.h"

#include <string>
#include <string_view>

namespace vivo {

// What "init" takes from the script layer's options record.
struct VivoZizEzererevInitOptions {
    std::string gamePath;
    std::string savePath;
    std::string corePath;
    bool debugMode = false;

    bool operator==(const VivoZizEzererevInitOptions&) const = default;
};

// Paths are taken only when they are texts, else ""; "debugMode" as
// readsAsTrue() says. Anything but a record reads as an empty one.
VivoZizEzererevInitOptions readInitOptions(const Value& options);

// A boolean or a number by its truth value; a text when, after leading white
// space (tab and the Unicode space separators), an optional sign and any
// zeros, it begins with Y, y, T, t or a digit 1 to 9; anything else is false.
bool readsAsTrue(const Value& value);
bool textReadsAsTrue(std::string_view text);

} // namespace vivo
