/*
 * Starts SDL's audio and video for the whole process and settles how SDL picks drivers, treats
 * signals and queues events. Both starters go through startSdlSubsystems, whose mutex and mask of
 * started flags keep a subsystem from being started twice. leaveSignalsToTheProcess has to come
 * before them, since SDL reads that hint as it starts.
 */
#include "platform/sdl/SdlProcess.h"

#include <SDL.h>

#include <mutex>
#include <string_view>

namespace vivo {

bool startSdlSubsystems(uint32_t flags) {
    static std::mutex lock;
    static uint32_t started = 0; // each held by one reference of our own, never given back
    std::lock_guard guard(lock);
    // With audio already up, a request for audio and video leaves only video here.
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

namespace {

// Whether `driver` is one of the comma-separated names in `wanted`.
bool driverIsAmong(std::string_view driver, std::string_view wanted) {
    while (!wanted.empty()) {
        const auto comma = wanted.find(',');
        const auto name = wanted.substr(0, comma);
        // Lengths are compared first, as the views are not zero-terminated. In "alsa,pulse" the
        // driver "pulse" fails against "alsa" and matches on the second pass.
        if (name.size() == driver.size() &&
            SDL_strncasecmp(name.data(), driver.data(), driver.size()) == 0) {
            return true;
        }
        wanted = comma == std::string_view::npos ? std::string_view() : wanted.substr(comma + 1);
    }
    return false;
}

} // namespace

bool startSdlAudio() {
    if (!startSdlSubsystems(SDL_INIT_AUDIO)) {
        return false;
    }
    const char* wanted = SDL_getenv("SDL_AUDIODRIVER");
    const bool anyDriver = wanted == nullptr || *wanted == '\0';
    const char* running = SDL_GetCurrentAudioDriver();
    if (running != nullptr && (anyDriver || driverIsAmong(running, wanted))) {
        return true;
    }
    // Also after a switch to a driver that failed, which left none running.
    return SDL_AudioInit(anyDriver ? nullptr : wanted) == 0;
}

bool startSdlVideo() {
    const auto unset = [](const char* name) {
        const char* value = SDL_getenv(name);
        return value == nullptr || *value == '\0';
    };
    // The hint has to be set before video starts, because SDL chooses its driver then.
    if (unset("SDL_VIDEODRIVER") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    return startSdlSubsystems(SDL_INIT_VIDEO);
}

void leaveSignalsToTheProcess() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

void discardSdlEvents() {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace vivo
