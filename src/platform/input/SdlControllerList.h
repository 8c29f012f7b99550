#pragma once

#include "platform/input/ControllerList.h"

#include <SDL_gamecontroller.h>

#include <utility>
#include <vector>

namespace vivo {

// The game controllers SDL knows, read through its GameController API. A
// device SDL knows only as a plain joystick has no standard layout and is
// left out. The subsystem starts on the first read; controllers are opened
// when they appear and closed when they go.
class SdlControllerList final : public ControllerList {
  public:
    SdlControllerList() = default;
    ~SdlControllerList() override;
    SdlControllerList(const SdlControllerList&) = delete;
    SdlControllerList& operator=(const SdlControllerList&) = delete;

    std::vector<Controller> connectedControllers() override;

  private:
    bool startSubsystem();
    // Opens the controllers that appeared and closes those that went; true
    // when one was opened.
    bool syncOpenControllers();

    enum class Subsystem { Untried, Started, Unavailable };
    Subsystem subsystem_ = Subsystem::Untried;
    // Open controllers by joystick instance id, in SDL's device order.
    std::vector<std::pair<SDL_JoystickID, SDL_GameController*>> open_;
};

} // namespace vivo
