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
    showPicture(std::move(image));
}

void VivoZizEzererevRenderView::showPicture(std::shared_ptr<const RgbaImage> picture) {
    {
        std::lock_guard guard(lock_);
        picture_.swap(picture);
    }
    // The replaced picture may be the last hold on a pooled buffer: it goes
    // back outside the lock the window reads under.
}

} // namespace vivo
