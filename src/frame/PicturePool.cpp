#include "frame/PicturePool.h"

namespace vivo {

namespace {

// Enough for the picture on screen, the one the window still draws and the
// one being made; more would only hold memory.
constexpr size_t kIdleBuffersKept = 3;

} // namespace

PicturePool::PicturePool() : shelf_(std::make_shared<Shelf>()) {}

std::shared_ptr<RgbaImage> PicturePool::take(uint64_t width, uint64_t height) {
    PixelBytes pixels;
    {
        std::lock_guard guard(shelf_->lock);
        if (!shelf_->idle.empty()) {
            pixels = std::move(shelf_->idle.back());
            shelf_->idle.pop_back();
        }
    }
    pixels.resize(width * height * 4);
    auto image = std::make_unique<RgbaImage>(RgbaImage{width, height, std::move(pixels)});
    return std::shared_ptr<RgbaImage>(image.release(), [shelf = shelf_](RgbaImage* released) {
        std::unique_ptr<RgbaImage> owned(released);
        std::lock_guard guard(shelf->lock);
        if (shelf->idle.size() < kIdleBuffersKept) {
            shelf->idle.push_back(std::move(owned->pixels));
        }
    });
}

size_t PicturePool::idleBuffers() const {
    std::lock_guard guard(shelf_->lock);
    return shelf_->idle.size();
}

} // namespace vivo
