/*
 * Translates raw SDL events into the few events the window acts on. windowEventFor sorts by event
 * type, drops events addressed to another window, and hands keys and window changes to the two
 * helpers above it. An empty result tells the caller to ignore the event.
 */
#include "app/window/WindowEvent.h"

#include "app/window/LibretroKeyCode.h"

#include <SDL.h>

namespace vivo {

namespace {

std::optional<WindowEvent> keyEventFor(const SDL_KeyboardEvent& key) {
    const auto code = libretroKeyCode(key.keysym.sym);
    if (!code) {
        return std::nullopt;
    }
    return KeyEvent{key.type == SDL_KEYDOWN, *code, SDL_GetKeyName(key.keysym.sym),
                    key.repeat != 0};
}

std::optional<WindowEvent> changeOfWindow(const SDL_WindowEvent& change) {
    using namespace window_event;
    switch (change.event) {
    // SDL sends this for every size change, and RESIZED only in addition to it, so RESIZED is left
    // to the default and one resize is not reported twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        return SizeChanged{};
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
        return Exposed{};
    case SDL_WINDOWEVENT_CLOSE:
        return CloseRequested{};
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
        return StateHint{AppState::background};
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED:
        return StateHint{AppState::active};
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<WindowEvent> windowEventFor(const SDL_Event& event, uint32_t windowId) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The app has one window; a key sent to no window in particular is its.
        if (event.key.windowID != 0 && event.key.windowID != windowId) {
            return std::nullopt;
        }
        return keyEventFor(event.key);
    case SDL_WINDOWEVENT:
        if (event.window.windowID != windowId) {
            return std::nullopt;
        }
        return changeOfWindow(event.window);
    // A quit event carries no window id, so it is not filtered and ends up as the same request as
    // the window's close button.
    case SDL_QUIT:
        return window_event::CloseRequested{};
    default:
        return std::nullopt;
    }
}

} // namespace vivo
