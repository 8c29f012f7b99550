#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vivo {

// The libretro joypad ids run from 0 (B) to 15 (R3).
inline constexpr unsigned kJoypadButtonCount = 16;

// The joypad id the script layer means by a button name, or none when the
// name is unknown. Names match whole and case-sensitively.
std::optional<unsigned> joypadIdForButtonName(std::string_view name);

// Every name joypadIdForButtonName knows.
std::vector<std::string_view> joypadButtonNames();

} // namespace vivo
