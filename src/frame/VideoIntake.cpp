#include "frame/FrameGeometry.h"
#include "platform/log/SystemLog.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/CoreCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <algorithm>
#include <new>

namespace vivo {

void videoRefreshCallback(const void* data, unsigned width, unsigned height, size_t pitch) {
    // A null frame asks for the previous one again: the stored frame stays.
    if (data == nullptr || width == 0 || height == 0) {
        return;
    }
    // Taking a frame cannot end the run: no share of the runtime is needed.
    if (auto* runtime = activeRuntimePointer()) {
        runtime->takeFrame(data, width, height, pitch);
    }
}

void VivoZizEzererevRuntime::takeFrame(const void* data, unsigned width, unsigned height,
                                       size_t pitch) {
    const auto accepted = acceptedFrameSize(width, height, pitch, pixelFormat_, frameLimits_);
    if (!accepted) {
        dropFrame(width, height, pitch);
        return;
    }
    if (!keepDeliveredFrames_) {
        // A later run of this tick delivers the frame that will be shown
        // (the host tells cores it cannot repeat a frame).
        ++frames_;
        loggedFirstFrame_ = true;
        return;
    }
    if (!copyFrame(data, *accepted)) {
        dropFrame(width, height, pitch);
        return;
    }
    picture_.reset();
    const size_t size = *accepted;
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

bool VivoZizEzererevRuntime::copyFrame(const void* data, size_t size) {
    // The previous frame's buffer is reused when nobody else holds it any
    // more: in fast-forward most frames are replaced before anyone sees them.
    std::shared_ptr<std::vector<uint8_t>> copy;
    try {
        if (lastFrame_.use_count() == 1) {
            copy = lastFrame_;
        } else {
            copy = std::make_shared<std::vector<uint8_t>>();
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        copy->assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    lastFrame_ = std::move(copy);
    return true;
}

void VivoZizEzererevRuntime::dropFrame(unsigned width, unsigned height, size_t pitch) {
    // A faulty core repeats its frame every refresh: one line per run says enough.
    if (loggedDroppedFrame_) {
        return;
    }
    loggedDroppedFrame_ = true;
    systemLog("[VivoZizEzererev][iOS] video frame dropped width=" + std::to_string(width) +
              " height=" + std::to_string(height) + " pitch=" + std::to_string(pitch) + " pxFmt=" +
              std::to_string(pixelFormat_.load()) + " limit=" + std::to_string(frameLimits_.width) +
              "x" + std::to_string(frameLimits_.height));
}

} // namespace vivo
