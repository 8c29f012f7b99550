#pragma once

struct SDL_Window;

namespace vivo {

// The descriptor of the X server connection that SDL reads the window's
// events from, so the loop can wake when one comes; -1 when the window is
// not an X11 window.
int x11ConnectionDescriptor(SDL_Window* window);

} // namespace vivo
