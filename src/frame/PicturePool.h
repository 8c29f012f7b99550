#pragma once

#include "frame/RgbaImage.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace vivo {

// Pixel buffers for pictures, reused once nobody holds the picture made from
// them. A picture is shared with views and read on other threads (window,
// capture); its buffer comes back to the pool only when the last holder lets
// go, so a picture somebody still holds is never written again.
class PicturePool {
  public:
    PicturePool();

    // A picture of width x height whose pixels are uninitialised: the caller
    // fills them before sharing it. Throws std::bad_alloc like any allocation.
    std::shared_ptr<RgbaImage> take(uint64_t width, uint64_t height);

    // Buffers waiting to be reused.
    size_t idleBuffers() const;

  private:
    struct Shelf {
        mutable std::mutex lock; // the last holder may let go on any thread
        std::vector<PixelBytes> idle;
    };
    std::shared_ptr<Shelf> shelf_; // outlives the pool while pictures are out
};

} // namespace vivo
