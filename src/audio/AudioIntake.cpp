#include "audio/AudioBufferLimit.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/CoreCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

namespace vivo {

size_t audioSampleBatchCallback(const int16_t* data, size_t frames) {
    if (frames == 0 || data == nullptr) {
        return 0;
    }
    // Taking samples cannot end the run: no share of the runtime is needed.
    auto* runtime = activeRuntimePointer();
    if (runtime == nullptr) {
        return 0;
    }
    return runtime->queueAudioFrames(data, frames);
}

void audioSampleCallback(int16_t left, int16_t right) {
    const int16_t frame[2] = {left, right};
    audioSampleBatchCallback(frame, 1);
}

size_t VivoZizEzererevRuntime::queueAudioFrames(const int16_t* data, size_t frames) {
    const size_t limit = audioBufferLimitBytes(audioSampleRate_.load());
    const size_t limitFrames = limit / kAudioBytesPerFrame;
    // A batch longer than the limit keeps only its end; compared in frames so
    // a huge count cannot overflow.
    const size_t takenFrames = frames < limitFrames ? frames : limitFrames;
    const auto* taken = reinterpret_cast<const uint8_t*>(data + 2 * (frames - takenFrames));
    const size_t takenBytes = takenFrames * kAudioBytesPerFrame;
    {
        std::lock_guard guard(audioLock_);
        const size_t buffered = audioBuffer_.size();
        if (buffered + takenBytes > limit) {
            audioBuffer_.dropFront(buffered + takenBytes - limit); // the oldest sound goes
        }
        audioBuffer_.append(taken, takenBytes);
    }
    audioFramesQueued_ += frames;
    loggedFirstAudio_ = true;
    return frames;
}

size_t VivoZizEzererevRuntime::audioBufferedBytes() const {
    std::lock_guard guard(audioLock_);
    return audioBuffer_.size();
}

} // namespace vivo
