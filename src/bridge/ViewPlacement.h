#pragma once

#include "bridge/NativeView.h"

#include <cstdint>
#include <memory>

namespace vivo {

// A view's place on screen, in the window's points, from its top-left corner.
struct ViewFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const ViewFrame&) const = default;
};

// Where the views the script layer mounts are shown: a window draws them in
// mount order, each at its frame. Main thread only.
class ViewPlacement {
  public:
    virtual ~ViewPlacement() = default;

    // Places `view` above the views mounted before it; answers the mount's id.
    virtual uint64_t mount(std::shared_ptr<NativeView> view, ViewFrame frame) = 0;
    // Unknown ids (a view already unmounted) are ignored.
    virtual void setFrame(uint64_t mountId, ViewFrame frame) = 0;
    virtual void unmount(uint64_t mountId) = 0;
};

} // namespace vivo
