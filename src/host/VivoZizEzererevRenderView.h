#pragma once

#include "bridge/NativeView.h"
#include "frame/RgbaImage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vivo {

// A game view: shows the last presented frame, black before the first one.
// Where and how large it is on screen is the window's business; the picture
// is always kept at the core's own resolution.
class VivoZizEzererevRenderView : public NativeView {
  public:
    void presentFrameData(std::span<const uint8_t> data, uint64_t width, uint64_t height,
                          int64_t pixelFormat, uint64_t bytesPerLine);

    // Shows a picture converted once for every view that presents the frame.
    void showPicture(std::shared_ptr<const RgbaImage> picture);

    // Null while the view is black.
    std::shared_ptr<const RgbaImage> picture() const {
        std::lock_guard guard(lock_);
        return picture_;
    }

  private:
    mutable std::mutex lock_; // the window reads the picture from its own thread
    std::shared_ptr<const RgbaImage> picture_;
};

} // namespace vivo
