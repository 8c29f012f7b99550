#pragma once

#include "frame/PixelBytes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vivo {

// The layout a stored frame is read in: the row length can override the
// pixel format the core declared.
enum class SourceLayout { Xrgb8888, Rgb565, Rgb1555 };

SourceLayout sourceLayoutFor(uint64_t width, int64_t pixelFormat, uint64_t bytesPerLine);

// Converts a core frame into the display layout: RGBA, alpha 255, rows of
// exactly width * 4 bytes. Pixels that would lie past the end of `frame`
// (a row length too short for the layout) are zero, never read.
PixelBytes convertFrameToRgba(std::span<const uint8_t> frame, uint64_t width, uint64_t height,
                              int64_t pixelFormat, uint64_t bytesPerLine);

} // namespace vivo
