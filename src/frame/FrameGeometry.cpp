/*
 * Turns the geometry a core declares into a limit per side and checks a delivered frame against
 * it. The size returned is pitch times height, so it also counts padding at the end of the rows.
 */
#include "frame/FrameGeometry.h"

#include "frame/FrameConversion.h"

#include <algorithm>
#include <limits>

namespace vivo {

namespace {

uint64_t declaredSide(unsigned base, unsigned maximum) {
    const uint64_t side = std::max(base, maximum);
    return side != 0 ? side : FrameLimits::kUndeclared;
}

} // namespace

FrameLimits frameLimitsDeclaredBy(const retro_game_geometry& geometry) {
    return {declaredSide(geometry.base_width, geometry.max_width),
            declaredSide(geometry.base_height, geometry.max_height)};
}

std::optional<size_t> acceptedFrameSize(uint64_t width, uint64_t height, uint64_t pitch,
                                        int64_t pixelFormat, FrameLimits limits) {
    if (width > limits.width || height > limits.height) {
        return std::nullopt;
    }
    // The pitch takes part in choosing the layout, so a row is measured as it will be read: 320
    // pixels of 4 bytes need a pitch of at least 1280.
    const auto rowBytes =
        checkedProduct(width, bytesPerPixel(sourceLayoutFor(width, pixelFormat, pitch)));
    if (!rowBytes || pitch < *rowBytes) {
        return std::nullopt;
    }
    const auto size = checkedProduct(pitch, height);
    if (!size) {
        return std::nullopt;
    }
    // Where size_t has 32 bits, a product that fitted uint64_t could still be cut by the cast
    // below.
    if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
        if (*size > std::numeric_limits<size_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<size_t>(*size);
}

} // namespace vivo
