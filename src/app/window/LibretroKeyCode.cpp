/*
 * Translates SDL key codes into libretro's. Codes in the printable range pass through by
 * arithmetic, with capitals folded to lower case, and the remaining ones are looked up in a fixed
 * table. A key found by neither route gives none, so callers have to handle an empty answer.
 */
#include "app/window/LibretroKeyCode.h"

#include "libretro/libretro.h"

#include <unordered_map>

namespace vivo {

namespace {

// The table is built on the first call and only read afterwards, so the reference stays valid for
// later calls. It cannot be inverted: SDLK_MENU and SDLK_APPLICATION share one libretro code.
const std::unordered_map<SDL_Keycode, unsigned>& namedKeys() {
    // Pairs are spelled out because the two numberings differ in order: SDL's keypad codes run
    // from 1 to 9 and then 0, while libretro's start at 0. Codes written as an offset rely on
    // libretro numbering that group without gaps, so SDLK_F12 is RETROK_F1 + 11.
    static const std::unordered_map<SDL_Keycode, unsigned> table = {
        {SDLK_BACKSPACE, RETROK_BACKSPACE},
        {SDLK_TAB, RETROK_TAB},
        {SDLK_CLEAR, RETROK_CLEAR},
        {SDLK_RETURN, RETROK_RETURN},
        {SDLK_PAUSE, RETROK_PAUSE},
        {SDLK_ESCAPE, RETROK_ESCAPE},
        {SDLK_SPACE, RETROK_SPACE},
        {SDLK_DELETE, RETROK_DELETE},
        {SDLK_KP_0, RETROK_KP0},
        {SDLK_KP_1, RETROK_KP0 + 1},
        {SDLK_KP_2, RETROK_KP0 + 2},
        {SDLK_KP_3, RETROK_KP0 + 3},
        {SDLK_KP_4, RETROK_KP0 + 4},
        {SDLK_KP_5, RETROK_KP0 + 5},
        {SDLK_KP_6, RETROK_KP0 + 6},
        {SDLK_KP_7, RETROK_KP0 + 7},
        {SDLK_KP_8, RETROK_KP0 + 8},
        {SDLK_KP_9, RETROK_KP9},
        {SDLK_KP_PERIOD, RETROK_KP_PERIOD},
        {SDLK_KP_DIVIDE, RETROK_KP_DIVIDE},
        {SDLK_KP_MULTIPLY, RETROK_KP_MULTIPLY},
        {SDLK_KP_MINUS, RETROK_KP_MINUS},
        {SDLK_KP_PLUS, RETROK_KP_PLUS},
        {SDLK_KP_ENTER, RETROK_KP_ENTER},
        {SDLK_KP_EQUALS, RETROK_KP_EQUALS},
        {SDLK_UP, RETROK_UP},
        {SDLK_DOWN, RETROK_DOWN},
        {SDLK_RIGHT, RETROK_RIGHT},
        {SDLK_LEFT, RETROK_LEFT},
        {SDLK_INSERT, RETROK_INSERT},
        {SDLK_HOME, RETROK_HOME},
        {SDLK_END, RETROK_END},
        {SDLK_PAGEUP, RETROK_PAGEUP},
        {SDLK_PAGEDOWN, RETROK_PAGEDOWN},
        {SDLK_F1, RETROK_F1},
        {SDLK_F2, RETROK_F1 + 1},
        {SDLK_F3, RETROK_F1 + 2},
        {SDLK_F4, RETROK_F1 + 3},
        {SDLK_F5, RETROK_F1 + 4},
        {SDLK_F6, RETROK_F1 + 5},
        {SDLK_F7, RETROK_F1 + 6},
        {SDLK_F8, RETROK_F1 + 7},
        {SDLK_F9, RETROK_F1 + 8},
        {SDLK_F10, RETROK_F1 + 9},
        {SDLK_F11, RETROK_F1 + 10},
        {SDLK_F12, RETROK_F1 + 11},
        {SDLK_F13, RETROK_F1 + 12},
        {SDLK_F14, RETROK_F1 + 13},
        {SDLK_F15, RETROK_F15},
        {SDLK_NUMLOCKCLEAR, RETROK_NUMLOCK},
        {SDLK_CAPSLOCK, RETROK_CAPSLOCK},
        {SDLK_SCROLLLOCK, RETROK_SCROLLOCK},
        {SDLK_RSHIFT, RETROK_RSHIFT},
        {SDLK_LSHIFT, RETROK_LSHIFT},
        {SDLK_RCTRL, RETROK_RCTRL},
        {SDLK_LCTRL, RETROK_LCTRL},
        {SDLK_RALT, RETROK_RALT},
        {SDLK_LALT, RETROK_LALT},
        // The GUI keys are the keyboard's system (super) keys.
        {SDLK_LGUI, RETROK_LSUPER},
        {SDLK_RGUI, RETROK_RSUPER},
        {SDLK_MODE, RETROK_MODE},
        {SDLK_HELP, RETROK_HELP},
        {SDLK_PRINTSCREEN, RETROK_PRINT},
        {SDLK_SYSREQ, RETROK_SYSREQ},
        {SDLK_MENU, RETROK_MENU},
        // The context-menu key of PC keyboards.
        {SDLK_APPLICATION, RETROK_MENU},
        {SDLK_POWER, RETROK_POWER},
        {SDLK_UNDO, RETROK_UNDO},
    };
    return table;
}

} // namespace

std::optional<unsigned> libretroKeyCode(SDL_Keycode key) {
    // SDL's printable keys are their character; libretro knows letters only
    // in lower case.
    if (key >= RETROK_FIRST_PRINTABLE && key <= RETROK_LAST_PRINTABLE) {
        // 'A' (65) becomes 65 - 65 + 97 = 97, which is 'a'; digits and punctuation keep their
        // value.
        return key >= 'A' && key <= 'Z' ? static_cast<unsigned>(key - 'A' + 'a')
                                        : static_cast<unsigned>(key);
    }
    const auto& table = namedKeys();
    const auto found = table.find(key);
    // Code 0 is not used as a marker for unknown keys; the empty optional says it.
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace vivo
