#pragma once

#include <cstdint>

namespace vivo {

// SDL's state is the process's: a subsystem started once stays up until the
// process ends, since starting and stopping one again and again leaves memory
// behind and queues device events each time.

// Starts the SDL subsystems in `flags` unless already started; false (with
// SDL's error text set) when they cannot be, and then a later call tries again.
bool startSdlSubsystems(uint32_t flags);

// Keeps SDL from installing its own SIGINT and SIGTERM handlers, which only
// queue a quit event. Call before any subsystem starts.
void leaveSignalsToTheProcess();

// Drops every event SDL has queued. A process without a window of its own
// reads none of them, and the queue would only grow.
void discardSdlEvents();

} // namespace vivo
