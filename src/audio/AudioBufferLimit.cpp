#include "audio/AudioBufferLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vivo {

namespace {
constexpr size_t kFramesWithoutRate = 5292;
constexpr size_t kMinimumFrames = 2048;
} // namespace

size_t audioBufferLimitBytes(double sampleRate) {
    size_t frames = kFramesWithoutRate;
    if (sampleRate > 0) {
        const double window = sampleRate * 0.12;
        // An infinite rate, or one whose window no size holds, cannot be cut
        // to a frame count: it counts as no rate.
        if (std::isfinite(window) && window < double(SIZE_MAX / kAudioBytesPerFrame)) {
            frames = static_cast<size_t>(window);
        }
    }
    return std::max(frames, kMinimumFrames) * kAudioBytesPerFrame;
}

} // namespace vivo
