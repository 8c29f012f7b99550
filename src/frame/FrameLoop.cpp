#include "runtime/VivoZizEzererevRuntime.h"

#include "host/VivoZizEzererevRenderView.h"

#include <algorithm>
#include <cmath>

namespace vivo {

namespace {

// The nominal frame duration handed to the core, in whole microseconds.
int64_t frameTimeMicroseconds(double fps) {
    const double rate = std::isnan(fps) ? 1.0 : std::max(fps, 1.0);
    return static_cast<int64_t>(1'000'000.0 / rate);
}

} // namespace

void VivoZizEzererevRuntime::stepFrame() {
    if (!running_ || core_.retro_run == nullptr) {
        return;
    }
    const int64_t runs = std::clamp<int64_t>(fastMultiplier_.load(), 1, 20);
    const int64_t frameTime = frameTimeMicroseconds(avFps_.load());
    for (int64_t run = 0; run < runs; ++run) {
        if (coreFrameTimeCallback_) {
            coreFrameTimeCallback_(frameTime);
        }
        core_.retro_run();
        if (coreExitRequested_) {
            running_ = false;
            lastError_.set("core-exited");
            return;
        }
        if (coreAudioCallback_) {
            coreAudioCallback_();
            ++audioCallbackCalls_;
        }
        ++ticks_;
    }
    emitSaveEventFromCoreLogIfNeeded();
    presentLastFrame();
}

void VivoZizEzererevRuntime::presentLastFrame() {
    const auto frame = lastFrame_;
    if (!frame || frame->empty() || frameWidth_ == 0 || frameHeight_ == 0 || lastPitch_ == 0) {
        return;
    }
    // Held for the whole step: views are added under the same lock.
    std::lock_guard guard(renderViewsLock_);
    for (const auto& view : renderViews_) {
        view->presentFrameData(*frame, frameWidth_, frameHeight_, pixelFormat_, lastPitch_);
        ++presentCalls_;
    }
}

} // namespace vivo
