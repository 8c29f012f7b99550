#pragma once

#include "platform/input/ControllerList.h"

#include <SDL_gamecontroller.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace vivo {

// The game controllers SDL knows, read through its GameController API. A
// device SDL knows only as a plain joystick has no standard layout and is
// left out. The subsystem starts on the first read; controllers are opened
// when they appear and closed when they go.
class SdlControllerList final : public ControllerList {
  public:
    // SDL reads the devices (and looks for new ones) only in an update, which
    // costs a system call; polls closer together than `refreshInterval` share
    // one. Fast-forward polls up to 20 times per display refresh.
    explicit SdlControllerList(
        std::chrono::microseconds refreshInterval = std::chrono::milliseconds(1))
        : refreshInterval_(refreshInterval) {}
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
    const std::chrono::microseconds refreshInterval_;
    std::optional<std::chrono::steady_clock::time_point> lastRefresh_;
};

} // namespace vivo
