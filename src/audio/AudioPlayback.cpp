/*
 * Keeps the output queue supplied with sound. The callback finds the runtime through userData,
 * which fills the played buffer with the oldest waiting bytes and enqueues it again, so the same
 * buffers keep circulating.
 */
#include "audio/AudioPlayback.h"

#include "runtime/VivoZizEzererevRuntime.h"

#include <cstring>

namespace vivo {

void audioQueueOutputCallback(void* userData, AudioQueue* queue, AudioQueueBuffer* buffer) {
    static_cast<VivoZizEzererevRuntime*>(userData)->refillAudioQueueBuffer(queue, buffer);
}

void VivoZizEzererevRuntime::refillAudioQueueBuffer(AudioQueue* queue, AudioQueueBuffer* buffer) {
    const uint32_t capacity = buffer->mAudioDataBytesCapacity;
    auto* bytes = static_cast<uint8_t*>(buffer->mAudioData);
    size_t copied = 0;
    {
        std::lock_guard guard(audioLock_);
        copied = audioBuffer_.takeFront(bytes, capacity);
    }
    // Never waits for the core: what is missing plays as silence.
    std::memset(bytes + copied, 0, capacity - copied);
    // The full capacity is declared even when little was copied, so the frame count below includes
    // the silence: 4096 bytes count as 1024 frames.
    buffer->mAudioDataByteSize = capacity;
    audioFramesPlayed_ += capacity / 4;
    queue->enqueueBuffer(buffer);
}

} // namespace vivo
