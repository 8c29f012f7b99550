#pragma once

#include "bridge/ViewManager.h"

namespace vivo {

// Supplies a new game view for every "VivoZizEzererevView" the script layer
// mounts; the runtime keeps each one and presents every frame to it.
class VivoZizEzererevViewManager : public ViewManager {
  public:
    static constexpr const char* kViewName = "VivoZizEzererevView";

    std::string moduleName() const override { return kViewName; }
    std::shared_ptr<NativeView> createView() override;
};

} // namespace vivo
