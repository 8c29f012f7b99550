#pragma once

#include "platform/input/ControllerList.h"

#include <array>
#include <cstdint>

namespace vivo {

// What the latest input poll found on the hardware controllers, by joypad
// id. Written by the poll and read by the input queries, both on the main
// thread inside retro_run, so no lock guards them.
extern std::array<uint8_t, 16> controllerButtonStates; // 1 pressed, 0 not
extern std::array<int16_t, 16> controllerAnalogStates; // 0 to 32767; only L2 and R2

// The controller's button of that platform name in its physical input
// profile; null when either argument is null or there is no such button.
const ButtonElement* controllerButtonNamed(const Controller* controller, const char* name);

// Rebuilds both tables from the controllers connected now.
void pollControllers(ControllerList& controllers);

} // namespace vivo
