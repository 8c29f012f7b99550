#pragma once

#include "frame/PixelBytes.h"

#include <cstdint>

namespace vivo {

// An immutable picture in the display layout: RGBA, 4 bytes per pixel, no padding.
struct RgbaImage {
    uint64_t width = 0;
    uint64_t height = 0;
    PixelBytes pixels;
};

} // namespace vivo
