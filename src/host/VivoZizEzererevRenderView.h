#pragma once

#include "bridge/NativeView.h"
#include "frame/PixelBytes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vivo {

// An immutable picture in the display layout: RGBA, 4 bytes per pixel, no padding.
struct RgbaImage {
    uint64_t width = 0;
    uint64_t height = 0;
    PixelBytes pixels;
};

// A game view: shows the last presented frame, black before the first one.
// Where and how large it is on screen is the window's business; the picture
// is always kept at the core's own resolution.
class VivoZizEzererevRenderView : public NativeView {
  public:
    void presentFrameData(std::span<const uint8_t> data, uint64_t width, uint64_t height,
                          int64_t pixelFormat, uint64_t bytesPerLine);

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
