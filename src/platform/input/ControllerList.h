#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vivo {

// What the input poll sees of the connected game controllers, shaped like the
// phone's controller framework: a basic and an extended gamepad profile and a
// dictionary of buttons by platform name. Values are read when the list is
// taken and do not change afterwards.

// A pressable element: its level, 0.0 to 1.0, and whether the device itself
// counts it as pressed (an analog trigger may be pressed below full level).
struct ButtonElement {
    float value = 0.0f;
    bool pressed = false;
};

// A stick's axes, -1.0 to 1.0, with up positive on the vertical axis.
struct ThumbstickElement {
    float xAxis = 0.0f;
    float yAxis = 0.0f;
};

struct DirectionPadElement {
    ButtonElement up;
    ButtonElement down;
    ButtonElement left;
    ButtonElement right;
};

// The basic profile: a d-pad, four face buttons and two shoulder buttons.
struct GamepadProfile {
    DirectionPadElement dpad;
    ButtonElement buttonA;
    ButtonElement buttonB;
    ButtonElement buttonX;
    ButtonElement buttonY;
    ButtonElement leftShoulder;
    ButtonElement rightShoulder;
};

// The extended profile adds a left stick, analog triggers and a menu button;
// the options button and the stick clicks exist only on some controllers.
// The right stick is left out because nothing reads it.
struct ExtendedGamepadProfile : GamepadProfile {
    ThumbstickElement leftThumbstick;
    ButtonElement leftTrigger;
    ButtonElement rightTrigger;
    ButtonElement buttonMenu;
    std::optional<ButtonElement> buttonOptions;
    std::optional<ButtonElement> leftThumbstickButton;
    std::optional<ButtonElement> rightThumbstickButton;
};

// Platform names of elements in a physical input profile.
inline constexpr char GCInputLeftTrigger[] = "GCInputLeftTrigger";
inline constexpr char GCInputRightTrigger[] = "GCInputRightTrigger";

struct PhysicalInputProfile {
    std::map<std::string, ButtonElement, std::less<>> buttons;
};

// One connected controller; a profile it does not offer is absent.
struct Controller {
    std::optional<ExtendedGamepadProfile> extendedGamepad;
    std::optional<GamepadProfile> gamepad;
    std::optional<PhysicalInputProfile> physicalInputProfile;
};

class ControllerList {
  public:
    virtual ~ControllerList() = default;

    // The controllers connected now, in the platform's order.
    virtual std::vector<Controller> connectedControllers() = 0;
};

// The list the input poll reads; the SDL one until another is installed.
// Installing none restores the default. Main thread only.
std::shared_ptr<ControllerList> installedControllerList();
void setControllerList(std::shared_ptr<ControllerList> list);

} // namespace vivo
