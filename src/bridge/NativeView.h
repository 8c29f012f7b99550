#pragma once

namespace vivo {

// A native view that a view manager hands to the bridge for the script layer
// to place on screen.
class NativeView {
  public:
    virtual ~NativeView() = default;
};

} // namespace vivo
