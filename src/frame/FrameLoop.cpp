#include "runtime/VivoZizEzererevRuntime.h"

#include "frame/FrameConversion.h"
#include "host/VivoZizEzererevRenderView.h"

#include <algorithm>
#include <cmath>
#include <exception>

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
    inputChangesRun_ = inputChanges_.load();
    const int64_t runs = std::clamp<int64_t>(fastMultiplier_.load(), 1, 20);
    const int64_t frameTime = frameTimeMicroseconds(avFps_.load());
    for (int64_t run = 0; run < runs; ++run) {
        if (coreFrameTimeCallback_) {
            coreFrameTimeCallback_(frameTime);
        }
        keepDeliveredFrames_ = run + 1 == runs;
        core_.retro_run();
        keepDeliveredFrames_ = true;
        if (coreExitRequested_) {
            running_ = false;
            lastError_.set("core-exited");
            reportCoreExit();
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

void VivoZizEzererevRuntime::setCoreExitHandler(CoreExitHandler handler) {
    std::lock_guard guard(coreExitHandlerLock_);
    coreExitHandler_ = std::move(handler);
}

void VivoZizEzererevRuntime::reportCoreExit() {
    CoreExitHandler handler;
    {
        std::lock_guard guard(coreExitHandlerLock_);
        handler = coreExitHandler_;
    }
    if (handler) {
        handler();
    }
}

void VivoZizEzererevRuntime::presentLastFrame() {
    const auto& frame = lastFrame_;
    if (!frame || frame->empty() || frameWidth_ == 0 || frameHeight_ == 0 || lastPitch_ == 0) {
        return;
    }
    // Held for the whole step: views are added under the same lock.
    std::lock_guard guard(renderViewsLock_);
    if (renderViews_.empty()) {
        return;
    }
    // One conversion for every view: they share the immutable picture. A
    // frame that cannot be converted leaves each view its previous picture.
    const auto picture = pictureOfLastFrame();
    for (const auto& view : renderViews_) {
        if (picture) {
            view->showPicture(picture);
        }
        ++presentCalls_;
    }
}

std::shared_ptr<const RgbaImage> VivoZizEzererevRuntime::pictureOfLastFrame() {
    const int64_t format = pixelFormat_;
    if (picture_ && pictureFormat_ == format) {
        return picture_; // no new frame since: the same picture again
    }
    picture_.reset();
    try {
        auto picture = picturePool_.take(frameWidth_, frameHeight_);
        if (convertFrameInto(*lastFrame_, frameWidth_, frameHeight_, format, lastPitch_,
                             picture->pixels)) {
            picture_ = std::move(picture);
            pictureFormat_ = format;
        }
    } catch (const std::exception&) {
        // Out of memory: no picture this tick, the views keep theirs.
    }
    return picture_;
}

} // namespace vivo
