#pragma once

#include "platform/audio/AudioStreamDescription.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vivo {

class MainQueue;
class AudioQueue;

// A buffer that belongs to one queue: the owner fills mAudioData and sets
// mAudioDataByteSize before enqueueing it.
struct AudioQueueBuffer {
    uint32_t mAudioDataBytesCapacity = 0;
    void* mAudioData = nullptr;
    uint32_t mAudioDataByteSize = 0;
};

// Called on the queue's loop each time the device has played a buffer; the
// buffer is the owner's again until it is enqueued anew.
using AudioQueueOutputCallback = void (*)(void* userData, AudioQueue* queue,
                                          AudioQueueBuffer* buffer);

// An output queue: enqueued buffers are played in order, each handed back
// through the output callback once played. Create, use and destroy it on the
// thread of the loop it was created with. Destroying it disposes of it at
// once: its buffers go and no callback runs after that.
class AudioQueue {
  public:
    virtual ~AudioQueue() = default;

    // A new buffer of `capacity` bytes, owned by the queue.
    virtual AudioStatus allocateBuffer(uint32_t capacity, AudioQueueBuffer** buffer) = 0;
    virtual AudioStatus enqueueBuffer(AudioQueueBuffer* buffer) = 0;
    // Starts playing as soon as possible.
    virtual AudioStatus start() = 0;
    // Stops at once: enqueued buffers are dropped unplayed and none is handed back.
    virtual AudioStatus stop() = 0;

    using Factory = std::function<AudioStatus(const AudioStreamBasicDescription& format,
                                              AudioQueueOutputCallback callback, void* userData,
                                              MainQueue& loop, std::unique_ptr<AudioQueue>& queue)>;

    // Creates an output queue through the installed factory; on success `queue`
    // holds it, otherwise it stays empty and the status tells why.
    static AudioStatus newOutput(const AudioStreamBasicDescription& format,
                                 AudioQueueOutputCallback callback, void* userData, MainQueue& loop,
                                 std::unique_ptr<AudioQueue>& queue);
    // Replaces how queues are made (a test device); null restores the sound device.
    static void setFactory(Factory factory);
};

} // namespace vivo
