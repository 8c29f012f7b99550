#pragma once

#include "platform/input/ControllerList.h"

namespace vivo {

// A controller list that tests fill in directly.
class FakeControllerList final : public ControllerList {
  public:
    std::vector<Controller> controllers;

    std::vector<Controller> connectedControllers() override { return controllers; }
};

} // namespace vivo
