#include "host/VivoZizEzererevRenderView.h"

#include "frame/FrameConversion.h"

namespace vivo {

void VivoZizEzererevRenderView::presentFrameData(std::span<const uint8_t> data, uint64_t width,
                                                 uint64_t height, int64_t pixelFormat,
                                                 uint64_t bytesPerLine) {
    if (width == 0 || height == 0 || data.empty()) {
        return;
    }
    auto pixels = convertFrameToRgba(data, width, height, pixelFormat, bytesPerLine);
    if (!pixels) {
        return; // a frame that cannot be read whole leaves the previous picture
    }
    auto image = std::make_shared<RgbaImage>();
    image->width = width;
    image->height = height;
    image->pixels = std::move(*pixels);
    std::lock_guard guard(lock_);
    picture_ = std::move(image);
}

} // namespace vivo
