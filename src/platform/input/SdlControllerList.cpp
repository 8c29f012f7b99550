#include "platform/input/SdlControllerList.h"

#include "platform/log/SystemLog.h"
#include "platform/sdl/SdlProcess.h"

#include <SDL.h>

#include <algorithm>
#include <string>

namespace vivo {

namespace {

// SDL has no pressed state for a trigger; where its mappings turn an axis
// into a button, that button is down from the middle of the axis's range on.
// Triggers follow the same rule, and the poll's 5% level catches lighter pulls.
constexpr Sint16 kTriggerPressedLevel = SDL_JOYSTICK_AXIS_MAX / 2;

ButtonElement buttonElement(SDL_GameController* controller, SDL_GameControllerButton button) {
    const bool down = SDL_GameControllerGetButton(controller, button) != 0;
    return {down ? 1.0f : 0.0f, down};
}

std::optional<ButtonElement> optionalButtonElement(SDL_GameController* controller,
                                                   SDL_GameControllerButton button) {
    if (!SDL_GameControllerHasButton(controller, button)) {
        return std::nullopt;
    }
    return buttonElement(controller, button);
}

// An axis the controller's mapping lacks stays at rest.
Sint16 axisOrRest(SDL_GameController* controller, SDL_GameControllerAxis axis) {
    return SDL_GameControllerHasAxis(controller, axis) ? SDL_GameControllerGetAxis(controller, axis)
                                                       : 0;
}

// SDL reports triggers from 0 to 32767.
ButtonElement triggerElement(SDL_GameController* controller, SDL_GameControllerAxis axis) {
    const Sint16 level = std::max<Sint16>(axisOrRest(controller, axis), 0);
    return {static_cast<float>(level) / SDL_JOYSTICK_AXIS_MAX, level >= kTriggerPressedLevel};
}

float stickAxis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
    const float value = static_cast<float>(axisOrRest(controller, axis)) / SDL_JOYSTICK_AXIS_MAX;
    return std::clamp(value, -1.0f, 1.0f);
}

GamepadProfile readSdlGamepad(SDL_GameController* controller) {
    GamepadProfile pad;
    pad.dpad.up = buttonElement(controller, SDL_CONTROLLER_BUTTON_DPAD_UP);
    pad.dpad.down = buttonElement(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    pad.dpad.left = buttonElement(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    pad.dpad.right = buttonElement(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    pad.buttonA = buttonElement(controller, SDL_CONTROLLER_BUTTON_A);
    pad.buttonB = buttonElement(controller, SDL_CONTROLLER_BUTTON_B);
    pad.buttonX = buttonElement(controller, SDL_CONTROLLER_BUTTON_X);
    pad.buttonY = buttonElement(controller, SDL_CONTROLLER_BUTTON_Y);
    pad.leftShoulder = buttonElement(controller, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    pad.rightShoulder = buttonElement(controller, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    return pad;
}

ExtendedGamepadProfile readSdlExtendedGamepad(SDL_GameController* controller,
                                              const GamepadProfile& basic) {
    ExtendedGamepadProfile pad;
    static_cast<GamepadProfile&>(pad) = basic;
    // SDL's vertical axis grows downwards; the profile's grows upwards.
    pad.leftThumbstick.xAxis = stickAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    pad.leftThumbstick.yAxis = -stickAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    pad.leftTrigger = triggerElement(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    pad.rightTrigger = triggerElement(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    const ButtonElement start = buttonElement(controller, SDL_CONTROLLER_BUTTON_START);
    const ButtonElement guide = buttonElement(controller, SDL_CONTROLLER_BUTTON_GUIDE);
    pad.buttonMenu = start.pressed ? start : guide;
    pad.buttonOptions = optionalButtonElement(controller, SDL_CONTROLLER_BUTTON_BACK);
    pad.leftThumbstickButton = optionalButtonElement(controller, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    pad.rightThumbstickButton = optionalButtonElement(controller, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    return pad;
}

// Every SDL game controller counts as extended: its mapping names start,
// back and the stick buttons even on a pad without sticks or analog
// triggers, and only the extended profile carries them to the game.
Controller readController(SDL_GameController* controller) {
    Controller read;
    read.gamepad = readSdlGamepad(controller);
    read.extendedGamepad = readSdlExtendedGamepad(controller, *read.gamepad);
    read.physicalInputProfile = PhysicalInputProfile{{
        {std::string(GCInputLeftTrigger), read.extendedGamepad->leftTrigger},
        {std::string(GCInputRightTrigger), read.extendedGamepad->rightTrigger},
    }};
    return read;
}

} // namespace

SdlControllerList::~SdlControllerList() {
    for (const auto& [id, controller] : open_) {
        SDL_GameControllerClose(controller);
    }
}

bool SdlControllerList::startSubsystem() {
    if (subsystem_ == Subsystem::Untried) {
        if (startSdlSubsystems(SDL_INIT_GAMECONTROLLER)) {
            subsystem_ = Subsystem::Started;
        } else {
            subsystem_ = Subsystem::Unavailable;
            systemLog(std::string("SDL game controllers unavailable: ") + SDL_GetError());
        }
    }
    return subsystem_ == Subsystem::Started;
}

bool SdlControllerList::syncOpenControllers() {
    bool opened = false;
    std::vector<std::pair<SDL_JoystickID, SDL_GameController*>> current;
    const int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices; ++index) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        auto known = std::find_if(open_.begin(), open_.end(),
                                  [id](const auto& entry) { return entry.first == id; });
        if (known != open_.end()) {
            current.push_back(*known);
            open_.erase(known);
        } else if (SDL_IsGameController(index)) {
            if (SDL_GameController* controller = SDL_GameControllerOpen(index)) {
                current.emplace_back(id, controller);
                opened = true;
            }
        }
    }
    // Whatever was not found again has been disconnected.
    for (const auto& [id, controller] : open_) {
        SDL_GameControllerClose(controller);
    }
    open_ = std::move(current);
    return opened;
}

std::vector<Controller> SdlControllerList::connectedControllers() {
    if (!startSubsystem()) {
        return {};
    }
    // Device changes and new values reach SDL's state only through an update.
    // Opening a controller puts its triggers at rest, so a newly opened one
    // takes one more update to show what it holds now.
    const auto now = std::chrono::steady_clock::now();
    if (!lastRefresh_ || now - *lastRefresh_ >= refreshInterval_) {
        lastRefresh_ = now;
        SDL_GameControllerUpdate();
        if (syncOpenControllers()) {
            SDL_GameControllerUpdate();
        }
    }
    std::vector<Controller> controllers;
    controllers.reserve(open_.size());
    for (const auto& [id, controller] : open_) {
        controllers.push_back(readController(controller));
    }
    return controllers;
}

} // namespace vivo
