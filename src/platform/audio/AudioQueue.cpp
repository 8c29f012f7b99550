/*
 * Opens an audio output through a replaceable factory, with the SDL one as the default.
 * newOutput() and setFactory() share the installed factory under a lock.
 */
#include "platform/audio/AudioQueue.h"

#include "platform/audio/SdlAudioQueue.h"

#include <mutex>

namespace vivo {

namespace {
std::mutex audioQueueFactoryLock;
AudioQueue::Factory installedAudioQueueFactory;
} // namespace

AudioStatus AudioQueue::newOutput(const AudioStreamBasicDescription& format,
                                  AudioQueueOutputCallback callback, void* userData,
                                  MainQueue& loop, std::unique_ptr<AudioQueue>& queue) {
    // Cleared first, so that no failure leaves the caller holding an earlier queue.
    queue.reset();
    if (callback == nullptr) {
        return kAudioStatusInvalidParameter;
    }
    Factory factory;
    {
        // Only the copy is made under the lock; the factory runs outside it, so it may take its
        // time or call setFactory() without deadlock.
        std::lock_guard guard(audioQueueFactoryLock);
        factory = installedAudioQueueFactory;
    }
    if (!factory) {
        factory = sdlAudioQueueFactory();
    }
    const AudioStatus status = factory(format, callback, userData, loop, queue);
    if (status != kAudioStatusOk) {
        queue.reset();
        return status;
    }
    // Callers rely on a queue whenever the answer is success.
    return queue ? kAudioStatusOk : kAudioStatusDeviceUnavailable;
}

void AudioQueue::setFactory(Factory factory) {
    std::lock_guard guard(audioQueueFactoryLock);
    installedAudioQueueFactory = std::move(factory);
}

} // namespace vivo
