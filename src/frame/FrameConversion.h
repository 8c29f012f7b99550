#pragma once

#include "frame/PixelBytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vivo {

// The layout a stored frame is read in: the row length can override the
// pixel format the core declared.
enum class SourceLayout { Xrgb8888, Rgb565, Rgb1555 };

SourceLayout sourceLayoutFor(uint64_t width, int64_t pixelFormat, uint64_t bytesPerLine);
uint64_t bytesPerPixel(SourceLayout layout);

// Converts a core frame into the display layout: RGBA, alpha 255, rows of
// exactly width * 4 bytes. None when the frame cannot be read whole: rows
// shorter than width pixels of the layout, rows past the end of `frame`, or
// a picture too large to address; nothing is read or written then.
std::optional<PixelBytes> convertFrameToRgba(std::span<const uint8_t> frame, uint64_t width,
                                             uint64_t height, int64_t pixelFormat,
                                             uint64_t bytesPerLine);

// The same conversion into a buffer the caller provides (a reused one): false,
// with nothing written, when the frame cannot be read whole or `out` is not
// exactly width * height * 4 bytes.
bool convertFrameInto(std::span<const uint8_t> frame, uint64_t width, uint64_t height,
                      int64_t pixelFormat, uint64_t bytesPerLine, std::span<uint8_t> out);

} // namespace vivo
