#pragma once

#include <cstdint>

namespace vivo {

struct PlacedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Where a picture lands in a view when scaled to fit with its aspect ratio
// kept and centred; the rest of the view shows its black background.
inline PlacedRect aspectFitRect(double pictureWidth, double pictureHeight, double viewWidth,
                                double viewHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) {
        return {};
    }
    const double scaleX = viewWidth / pictureWidth;
    const double scaleY = viewHeight / pictureHeight;
    const double scale = scaleX < scaleY ? scaleX : scaleY;
    const double width = pictureWidth * scale;
    const double height = pictureHeight * scale;
    return {(viewWidth - width) / 2, (viewHeight - height) / 2, width, height};
}

// Nearest-neighbour sampling: the picture pixel shown at view offset `offset`
// inside a placed span of `placedSize` covering `pictureSize` pixels.
inline uint64_t nearestSourcePixel(double offset, double placedSize, uint64_t pictureSize) {
    if (placedSize <= 0 || pictureSize == 0) {
        return 0;
    }
    const auto index =
        static_cast<uint64_t>(offset * static_cast<double>(pictureSize) / placedSize);
    return index < pictureSize ? index : pictureSize - 1;
}

} // namespace vivo
