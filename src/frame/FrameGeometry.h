#pragma once

#include "libretro/libretro.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vivo {

// a * b, or none when the product does not fit.
inline std::optional<uint64_t> checkedProduct(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        return std::nullopt;
    }
    return product;
}

// The largest frame a core may deliver, from what its av info declared.
struct FrameLimits {
    // A core that declares no size still never gets more than this per side.
    static constexpr uint64_t kUndeclared = 8192;

    uint64_t width = kUndeclared;
    uint64_t height = kUndeclared;

    bool operator==(const FrameLimits&) const = default;
};

// Per side the larger of the declared base and maximum; a side declared as
// 0 in both gets the undeclared cap.
FrameLimits frameLimitsDeclaredBy(const retro_game_geometry& geometry);

// The bytes to copy for a delivered frame (pitch times height), or none when
// the frame must be dropped: larger than the limits, rows shorter than one
// row of its pixels in the layout it will be read in, or a size that does
// not fit in memory.
std::optional<size_t> acceptedFrameSize(uint64_t width, uint64_t height, uint64_t pitch,
                                        int64_t pixelFormat, FrameLimits limits);

} // namespace vivo
