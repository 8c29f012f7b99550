#include "platform/sdl/SdlProcess.h"

#include <SDL.h>

#include <mutex>

namespace vivo {

bool startSdlSubsystems(uint32_t flags) {
    static std::mutex lock;
    static uint32_t started = 0; // each held by one reference of our own, never given back
    std::lock_guard guard(lock);
    const uint32_t missing = flags & ~started;
    if (missing == 0) {
        return true;
    }
    if (SDL_InitSubSystem(missing) != 0) {
        return false;
    }
    started |= missing;
    return true;
}

void leaveSignalsToTheProcess() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

void discardSdlEvents() {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace vivo
