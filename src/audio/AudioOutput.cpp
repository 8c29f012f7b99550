#include "audio/AudioPlayback.h"
#include "platform/audio/AudioSession.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <cstring>

namespace vivo {

namespace {

constexpr int kQueueBuffers = 3;
constexpr uint32_t kFramesPerQueueBuffer = 1024;

// Interleaved signed 16-bit stereo, native (little-endian) order: the core's
// own layout, so its bytes play unconverted.
AudioStreamBasicDescription outputFormat(double sampleRate) {
    AudioStreamBasicDescription format;
    format.mSampleRate = sampleRate > 0 ? sampleRate : 44100.0;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = 2;
    format.mBitsPerChannel = 16;
    format.mReserved = 0;
    return format;
}

std::string describe(const std::optional<AudioSessionError>& error) {
    return error ? error->localizedDescription : std::string("unknown");
}

// Failures are logged and otherwise ignored: sound is not worth failing a run.
void activateSession(AudioSession& session) {
    std::optional<AudioSessionError> error;
    if (!session.setCategory(AudioSessionCategory::playback, AudioSessionMode::standard,
                             kAudioSessionCategoryNoOptions, &error)) {
        error.reset();
        if (!session.setCategory(AudioSessionCategory::playback, &error)) {
            systemLog("[VivoZizEzererev][iOS] audio-session category failed: " + describe(error));
        }
    }
    error.reset();
    if (!session.setActive(true, &error)) {
        systemLog("[VivoZizEzererev][iOS] audio-session activate failed: " + describe(error));
    }
}

void deactivateSession(AudioSession& session) {
    std::optional<AudioSessionError> error;
    // The error tells, not the answer.
    session.setActive(false, kAudioSessionSetActiveNotifyOthersOnDeactivation, &error);
    if (error) {
        systemLog("[VivoZizEzererev][iOS] audio-session deactivate failed: " + describe(error));
    }
}

} // namespace

void VivoZizEzererevRuntime::startAudio() {
    if (audioQueue_) {
        return;
    }
    activateSession(*AudioSession::sharedInstance());
    audioFormat_ = outputFormat(audioSampleRate_.load());
    std::unique_ptr<AudioQueue> queue;
    const AudioStatus status = AudioQueue::newOutput(audioFormat_, audioQueueOutputCallback, this,
                                                     MainQueue::main(), queue);
    if (status != kAudioStatusOk) {
        // The run goes on without sound; a later start may succeed.
        lastError_.set("audio-queue-new:" + std::to_string(status));
        return;
    }
    audioQueue_ = std::move(queue);
    // Silent buffers prime the queue; each comes back to be filled from the core.
    for (int i = 0; i < kQueueBuffers; ++i) {
        AudioQueueBuffer* buffer = nullptr;
        const uint32_t capacity = audioFormat_.mBytesPerFrame * kFramesPerQueueBuffer;
        if (audioQueue_->allocateBuffer(capacity, &buffer) != kAudioStatusOk || buffer == nullptr) {
            continue; // fewer buffers circulate
        }
        std::memset(buffer->mAudioData, 0, buffer->mAudioDataBytesCapacity);
        buffer->mAudioDataByteSize = buffer->mAudioDataBytesCapacity;
        audioQueue_->enqueueBuffer(buffer);
    }
    audioQueue_->start();
}

void VivoZizEzererevRuntime::stopAudio() {
    if (!audioQueue_) {
        return;
    }
    audioQueue_->stop();
    audioQueue_.reset(); // disposes of it and its buffers at once
    {
        std::lock_guard guard(audioLock_);
        audioBuffer_.clear();
    }
    deactivateSession(*AudioSession::sharedInstance());
}

} // namespace vivo
