#pragma once

#include <cstdint>

namespace vivo {

// SDL's state is the process's: a subsystem started once stays up until the
// process ends, since starting and stopping one again and again leaves memory
// behind and queues device events each time.

// Starts the SDL subsystems in `flags` unless already started; false (with
// SDL's error text set) when they cannot be, and then a later call tries again.
bool startSdlSubsystems(uint32_t flags);

// Starts SDL audio once, like startSdlSubsystems. SDL picks its driver when
// audio starts, from SDL_AUDIODRIVER; when the variable has named another
// driver since, that one replaces the running driver, and with it every open
// device. False (with SDL's error text set) when audio cannot start.
bool startSdlAudio();

// Starts SDL video once, like startSdlSubsystems. Without a display to show
// windows on (SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY all unset) windows
// are drawn off screen, so a headless process still renders. False (with
// SDL's error text set) when video cannot start.
bool startSdlVideo();

// Keeps SDL from installing its own SIGINT and SIGTERM handlers, which only
// queue a quit event. Call before any subsystem starts.
void leaveSignalsToTheProcess();

// Drops every event SDL has queued. A process without a window of its own
// reads none of them, and the queue would only grow.
void discardSdlEvents();

} // namespace vivo
