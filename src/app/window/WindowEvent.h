#pragma once

#include "app/window/AppState.h"
#include "app/window/WindowObserver.h"

#include <SDL_events.h>

#include <cstdint>
#include <optional>
#include <variant>

namespace vivo {

namespace window_event {
struct SizeChanged {};
struct Exposed {};
struct CloseRequested {};
struct StateHint {
    AppState state;
};
} // namespace window_event

// What an SDL event means to the window with SDL id `windowId`.
using WindowEvent = std::variant<KeyEvent, window_event::SizeChanged, window_event::Exposed,
                                 window_event::CloseRequested, window_event::StateHint>;

// None for events the window ignores: other windows' events, keys libretro
// has no code for, and everything else.
std::optional<WindowEvent> windowEventFor(const SDL_Event& event, uint32_t windowId);

} // namespace vivo
