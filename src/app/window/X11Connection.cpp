/*
 * Asks SDL for the window's native handles and reads the descriptor from its X11 display.
 */
#include "app/window/X11Connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace vivo {

int x11ConnectionDescriptor(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks the version the caller fills in and fails the query without it.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return -1;
    }
    return XConnectionNumber(info.info.x11.display);
}

} // namespace vivo
