/*
 * Rebuilds the joypad tables from the connected controllers in one pass. pollControllers clears
 * both tables, then reads each controller through its extended profile or, failing that, its basic
 * one, storing results by libretro joypad id. Within a pass buttons are only ever set, so several
 * controllers act together as one pad, while the analog levels are overwritten by each extended
 * controller in turn.
 */
#include "frame/ControllerPolling.h"

#include "libretro/libretro.h"

#include <cmath>
#include <string_view>

namespace vivo {

std::array<uint8_t, 16> controllerButtonStates{};
std::array<int16_t, 16> controllerAnalogStates{};

namespace {

// Compared in single precision, as the elements report their values.
constexpr float kTriggerPressThreshold = 0.05f;
constexpr float kStickDirectionThreshold = 0.35f;
constexpr float kAnalogScale = 32767.0f;

// Never writes 0, so a released control cannot undo a press that another control or controller has
// already recorded for the same id.
void pressWhen(bool down, unsigned id) {
    if (down) {
        controllerButtonStates[id] = 1;
    }
}

int16_t analogLevel(float level) {
    // NaN needs its own test: it fails both range comparisons and would reach the cast, where the
    // result is undefined. For the rest, 0.5 gives 16383.5 and is stored as 16383.
    if (std::isnan(level) || level <= 0.0f) {
        return 0;
    }
    if (level >= 1.0f) {
        return 32767;
    }
    return static_cast<int16_t>(level * kAnalogScale); // truncates toward zero
}

struct TriggerReading {
    float level;
    bool down;
};

// Some controllers report a trigger more fully under its platform name than
// through the profile, so the larger of the two counts.
TriggerReading readTrigger(const ButtonElement& trigger, const ButtonElement* named) {
    float level = trigger.value;
    if (named != nullptr && named->value > level) {
        level = named->value;
    }
    // A reported press counts even at level 0, and a level at the threshold counts even when
    // neither element reports a press.
    const bool down =
        trigger.pressed || (named != nullptr && named->pressed) || level >= kTriggerPressThreshold;
    return {level, down};
}

void readGamepad(const GamepadProfile& pad) {
    pressWhen(pad.dpad.up.pressed, RETRO_DEVICE_ID_JOYPAD_UP);
    pressWhen(pad.dpad.down.pressed, RETRO_DEVICE_ID_JOYPAD_DOWN);
    pressWhen(pad.dpad.left.pressed, RETRO_DEVICE_ID_JOYPAD_LEFT);
    pressWhen(pad.dpad.right.pressed, RETRO_DEVICE_ID_JOYPAD_RIGHT);
    pressWhen(pad.buttonA.pressed, RETRO_DEVICE_ID_JOYPAD_A);
    pressWhen(pad.buttonB.pressed, RETRO_DEVICE_ID_JOYPAD_B);
    pressWhen(pad.buttonX.pressed, RETRO_DEVICE_ID_JOYPAD_X);
    pressWhen(pad.buttonY.pressed, RETRO_DEVICE_ID_JOYPAD_Y);
    pressWhen(pad.leftShoulder.pressed, RETRO_DEVICE_ID_JOYPAD_L);
    pressWhen(pad.rightShoulder.pressed, RETRO_DEVICE_ID_JOYPAD_R);
}

// A button the controller does not have counts as released.
bool pressedIfPresent(const std::optional<ButtonElement>& element) {
    return element.has_value() && element->pressed;
}

void readExtendedGamepad(const Controller& controller, const ExtendedGamepadProfile& pad) {
    const float x = pad.leftThumbstick.xAxis;
    const float y = pad.leftThumbstick.yAxis;
    const auto left =
        readTrigger(pad.leftTrigger, controllerButtonNamed(&controller, GCInputLeftTrigger));
    const auto right =
        readTrigger(pad.rightTrigger, controllerButtonNamed(&controller, GCInputRightTrigger));
    // Every extended controller writes the levels, so the last one decides.
    controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_L2] = analogLevel(left.level);
    controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_R2] = analogLevel(right.level);

    readGamepad(pad);
    // The stick adds to the d-pad read above. Each axis is tested alone, so x = 0.5 with y = 0.5
    // presses both right and up.
    pressWhen(y >= kStickDirectionThreshold, RETRO_DEVICE_ID_JOYPAD_UP);
    pressWhen(y <= -kStickDirectionThreshold, RETRO_DEVICE_ID_JOYPAD_DOWN);
    pressWhen(x <= -kStickDirectionThreshold, RETRO_DEVICE_ID_JOYPAD_LEFT);
    pressWhen(x >= kStickDirectionThreshold, RETRO_DEVICE_ID_JOYPAD_RIGHT);
    pressWhen(left.down, RETRO_DEVICE_ID_JOYPAD_L2);
    pressWhen(right.down, RETRO_DEVICE_ID_JOYPAD_R2);
    pressWhen(pad.buttonMenu.pressed, RETRO_DEVICE_ID_JOYPAD_START);
    pressWhen(pressedIfPresent(pad.buttonOptions), RETRO_DEVICE_ID_JOYPAD_SELECT);
    pressWhen(pressedIfPresent(pad.leftThumbstickButton), RETRO_DEVICE_ID_JOYPAD_L3);
    pressWhen(pressedIfPresent(pad.rightThumbstickButton), RETRO_DEVICE_ID_JOYPAD_R3);
}

} // namespace

const ButtonElement* controllerButtonNamed(const Controller* controller, const char* name) {
    if (controller == nullptr || name == nullptr || !controller->physicalInputProfile) {
        return nullptr;
    }
    const auto& buttons = controller->physicalInputProfile->buttons;
    const auto entry = buttons.find(std::string_view(name));
    // The pointer leads into the profile's own table and is good only while that entry exists.
    return entry != buttons.end() ? &entry->second : nullptr;
}

void pollControllers(ControllerList& controllers) {
    // Without clearing, a button would stay down after its release or after its controller was
    // disconnected.
    controllerButtonStates.fill(0);
    controllerAnalogStates.fill(0);
    // The list and everything read from it go at the end of the poll.
    for (const Controller& controller : controllers.connectedControllers()) {
        // The extended profile comes first because reading it covers the basic controls as well. A
        // controller with neither profile adds nothing.
        if (controller.extendedGamepad) {
            readExtendedGamepad(controller, *controller.extendedGamepad);
        } else if (controller.gamepad) {
            readGamepad(*controller.gamepad);
        }
    }
}

} // namespace vivo
