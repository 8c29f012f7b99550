/*
 * Compares libretroKeyCode with a table of SDL keys and the codes they must give. The rows take
 * points along each run of keys, such as F1 as 282, F8 as 289 and F15 as 296, so an offset that is
 * wrong for part of a run shows up. The last rows are keys that must give an empty optional.
 */
#include "app/window/LibretroKeyCode.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

// SDL gives printable keys their character's value and most other keys a scancode with bit 30 set,
// so the arrow and keypad rows cannot pass by handing the number through.
TEST(LibretroKeyCode, SdlKeysMapToLibretroCodes) {
    struct Case {
        SDL_Keycode key;
        std::optional<unsigned> code;
    } cases[] = {
        {SDLK_BACKSPACE, 8},
        {SDLK_TAB, 9},
        {SDLK_CLEAR, 12},
        {SDLK_RETURN, 13},
        {SDLK_PAUSE, 19},
        {SDLK_ESCAPE, 27},
        {SDLK_SPACE, 32},
        {SDLK_EXCLAIM, 33},
        {SDLK_0, 48},
        {SDLK_9, 57},
        {SDLK_a, 97},
        {SDLK_z, 122},
        {'A', 97}, // a letter reported in upper case is still the letter's key
        {SDLK_BACKQUOTE, 96},
        {'~', 126},
        {SDLK_DELETE, 127},
        {SDLK_KP_0, 256},
        {SDLK_KP_5, 261},
        {SDLK_KP_9, 265},
        {SDLK_KP_PERIOD, 266},
        {SDLK_KP_DIVIDE, 267},
        {SDLK_KP_MULTIPLY, 268},
        {SDLK_KP_MINUS, 269},
        {SDLK_KP_PLUS, 270},
        {SDLK_KP_ENTER, 271},
        {SDLK_KP_EQUALS, 272},
        {SDLK_UP, 273},
        {SDLK_DOWN, 274},
        {SDLK_RIGHT, 275},
        {SDLK_LEFT, 276},
        {SDLK_INSERT, 277},
        {SDLK_HOME, 278},
        {SDLK_END, 279},
        {SDLK_PAGEUP, 280},
        {SDLK_PAGEDOWN, 281},
        {SDLK_F1, 282},
        {SDLK_F8, 289},
        {SDLK_F15, 296},
        {SDLK_NUMLOCKCLEAR, 300},
        {SDLK_CAPSLOCK, 301},
        {SDLK_SCROLLLOCK, 302},
        {SDLK_RSHIFT, 303},
        {SDLK_LSHIFT, 304},
        {SDLK_RCTRL, 305},
        {SDLK_LCTRL, 306},
        {SDLK_RALT, 307},
        {SDLK_LALT, 308},
        {SDLK_LGUI, 311},
        {SDLK_RGUI, 312},
        {SDLK_MODE, 313},
        {SDLK_HELP, 315},
        {SDLK_PRINTSCREEN, 316},
        {SDLK_SYSREQ, 317},
        {SDLK_MENU, 319},
        {SDLK_APPLICATION, 319},
        {SDLK_POWER, 320},
        {SDLK_UNDO, 322},
        // Keys libretro has no code for.
        {SDLK_UNKNOWN, std::nullopt},
        {SDLK_F16, std::nullopt},
        {SDLK_VOLUMEUP, std::nullopt},
        {SDLK_KP_00, std::nullopt},
        {SDLK_AUDIOPLAY, std::nullopt},
        {0x20AC, std::nullopt}, // a non-ASCII character key
    };
    for (const auto& c : cases) {
        // A mismatch does not stop the loop, and the number is printed too because SDL has no name
        // for some keys.
        EXPECT_EQ(vivo::libretroKeyCode(c.key), c.code) << SDL_GetKeyName(c.key) << " " << c.key;
    }
}

} // namespace
