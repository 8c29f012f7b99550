#include "frame/ControllerPolling.h"
#include "frame/InputState.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/CoreCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

namespace vivo {

namespace {

constexpr int16_t kFullAnalogLevel = 0x7fff;

// A button counts as down when the controllers or the script layer say so.
// Both are plain reads, so both are made: no branch on what a game presses.
bool joypadDown(const VivoZizEzererevRuntime& runtime, unsigned id) {
    if (id >= kJoypadButtonCount) {
        return false;
    }
    return (static_cast<unsigned>(controllerButtonStates[id] != 0) |
            static_cast<unsigned>(runtime.joypadState(id))) != 0;
}

int16_t analogButtonLevel(const VivoZizEzererevRuntime& runtime, unsigned id) {
    if (id >= kJoypadButtonCount) {
        return 0;
    }
    // Both levels are read and one picked, again with no branch on the game's input.
    const int16_t pressure = controllerAnalogStates[id];
    const int16_t pressedLevel = joypadDown(runtime, id) ? kFullAnalogLevel : 0;
    return pressure > 0 ? pressure : pressedLevel;
}

} // namespace

void inputPollCallback() {
    if (activeRuntimePointer() == nullptr) {
        return;
    }
    pollControllers(*installedControllerList());
}

int16_t inputStateCallback(unsigned port, unsigned device, unsigned index, unsigned id) {
    // Only the first player is served.
    if (port != 0) {
        return 0;
    }
    // A query only reads, so it needs no share of the runtime.
    const VivoZizEzererevRuntime* runtime = activeRuntimePointer();
    if (runtime == nullptr) {
        return 0;
    }
    switch (device) {
    case RETRO_DEVICE_JOYPAD:
        return joypadDown(*runtime, id) ? 1 : 0;
    case RETRO_DEVICE_ANALOG:
        // Sticks reach the core only as the d-pad directions the poll derives.
        return index == RETRO_DEVICE_INDEX_ANALOG_BUTTON ? analogButtonLevel(*runtime, id) : 0;
    case RETRO_DEVICE_KEYBOARD:
        return runtime->keyboardState(static_cast<int64_t>(id)) ? 1 : 0;
    default:
        return 0;
    }
}

} // namespace vivo
