#include "runtime/ActiveRuntime.h"
#include "runtime/CoreCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <algorithm>

namespace vivo {

void videoRefreshCallback(const void* data, unsigned width, unsigned height, size_t pitch) {
    // A null frame asks for the previous one again: the stored frame stays.
    if (data == nullptr || width == 0 || height == 0) {
        return;
    }
    if (auto runtime = activeRuntime()) {
        runtime->takeFrame(data, width, height, pitch);
    }
}

void VivoZizEzererevRuntime::takeFrame(const void* data, unsigned width, unsigned height,
                                       size_t pitch) {
    const size_t size = pitch * height;
    // The previous frame's buffer is reused when nobody else holds it any
    // more: in fast-forward most frames are replaced before anyone sees them.
    std::shared_ptr<std::vector<uint8_t>> copy;
    if (lastFrame_.use_count() == 1) {
        copy = std::move(lastFrame_);
    } else {
        copy = std::make_shared<std::vector<uint8_t>>();
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    copy->assign(bytes, bytes + size);
    lastFrame_ = std::move(copy);
    lastPitch_ = pitch;
    frameWidth_ = width;
    frameHeight_ = height;
    ++frames_;

    // Diagnostics: up to 512 evenly spaced bytes of the stored copy.
    const auto& stored = *lastFrame_;
    const size_t count = std::min<size_t>(size, 512);
    const size_t step = count == 0 ? 1 : std::max<size_t>(size / count, 1);
    uint64_t nonZero = 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = stored[std::min(i * step, size - 1)];
        nonZero += byte != 0;
        sum += byte;
    }
    frameSampleNonZero_ = nonZero;
    frameSampleSum_ = sum;
    loggedFirstFrame_ = true;
}

} // namespace vivo
