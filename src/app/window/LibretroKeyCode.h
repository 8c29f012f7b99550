#pragma once

#include <SDL_keycode.h>

#include <optional>

namespace vivo {

// The libretro key code of an SDL key; none for a key libretro has no code for.
std::optional<unsigned> libretroKeyCode(SDL_Keycode key);

} // namespace vivo
