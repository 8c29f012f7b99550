#pragma once

#include "app/window/AppState.h"

#include <string>

namespace vivo {

struct WindowSize {
    int width = 0;
    int height = 0;

    bool operator==(const WindowSize&) const = default;
};

struct KeyEvent {
    bool pressed = false;
    unsigned keyCode = 0; // libretro's code for the key
    std::string key;      // the key's name, as the keyboard labels it
    bool repeat = false;  // sent again while the key is held
};

// Hears what happens to the app's window. Called on the main thread.
class WindowObserver {
  public:
    virtual ~WindowObserver() = default;

    virtual void windowResized(WindowSize) {}
    virtual void appStateChanged(AppState) {}
    virtual void keyChanged(const KeyEvent&) {}
};

} // namespace vivo
