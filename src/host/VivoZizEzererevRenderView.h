#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vivo {

// An immutable picture in the display layout: RGBA, 4 bytes per pixel, no padding.
struct RgbaImage {
    uint64_t width = 0;
    uint64_t height = 0;
    std::vector<uint8_t> pixels;
};

// A game view: shows the last presented frame, black before the first one.
class VivoZizEzererevRenderView {
  public:
    // Null while the view is black.
    std::shared_ptr<const RgbaImage> picture() const {
        std::lock_guard guard(lock_);
        return picture_;
    }

  protected:
    void setPicture(std::shared_ptr<const RgbaImage> picture) {
        std::lock_guard guard(lock_);
        picture_ = std::move(picture);
    }

  private:
    mutable std::mutex lock_;
    std::shared_ptr<const RgbaImage> picture_;
};

} // namespace vivo
