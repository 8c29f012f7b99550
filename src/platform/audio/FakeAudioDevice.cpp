/*
 * Plays the part of a sound device under manual control: enqueued buffers wait until playNext
 * takes them. The device's constructor installs a factory whose queues report their calls through
 * the device to one log and to onCall. Device and queues point at each other without owning: a
 * queue's destructor takes it out of the device's set, and the device's destructor clears the back
 * pointers, so either side may go first.
 */
#include "platform/audio/FakeAudioDevice.h"

namespace vivo {

FakeAudioQueue::FakeAudioQueue(FakeAudioDevice* device, const AudioStreamBasicDescription& format,
                               AudioQueueOutputCallback callback, void* userData)
    : device_(device), format_(format), callback_(callback), userData_(userData) {}

FakeAudioQueue::~FakeAudioQueue() {
    record("queue.dispose");
    // Null once the device has been destroyed; the queue then still works but its calls go
    // unlogged.
    if (device_ != nullptr) {
        device_->live_.erase(this);
        if (device_->current_ == this) {
            device_->current_ = nullptr;
        }
    }
}

void FakeAudioQueue::record(const std::string& call) {
    if (device_ != nullptr) {
        device_->record(call);
    }
}

bool FakeAudioQueue::playNext(std::vector<uint8_t>* played) {
    if (!playing_ || enqueued_.empty()) {
        return false;
    }
    AudioQueueBuffer* buffer = enqueued_.front();
    // Taken off before the callback, so the callback can enqueue the same buffer again and have it
    // go to the back.
    enqueued_.pop_front();
    if (played != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(buffer->mAudioData);
        played->assign(bytes, bytes + buffer->mAudioDataByteSize);
    }
    callback_(userData_, this, buffer);
    return true;
}

AudioStatus FakeAudioQueue::allocateBuffer(uint32_t capacity, AudioQueueBuffer** buffer) {
    record("queue.allocate(" + std::to_string(capacity) + ")");
    // Counted before any check, so a rejected call uses up a number too: with failingAllocations
    // {1}, the second call fails even if the first asked for 0 bytes.
    const int number = allocations_++;
    if (buffer == nullptr || capacity == 0) {
        return kAudioStatusInvalidParameter;
    }
    if (device_ != nullptr && device_->failingAllocations.count(number) != 0) {
        *buffer = nullptr;
        return kAudioStatusInvalidParameter;
    }
    auto owned = std::make_unique<OwnedBuffer>();
    // Not zeroed, so a test sees whether the owner fills the whole buffer.
    owned->bytes.assign(capacity, 0xA5);
    owned->header.mAudioDataBytesCapacity = capacity;
    owned->header.mAudioData = owned->bytes.data();
    *buffer = &owned->header;
    // The box moves into the list but the object stays where it is on the heap, so the pointer
    // handed out stays valid as the list grows.
    buffers_.push_back(std::move(owned));
    return kAudioStatusOk;
}

AudioStatus FakeAudioQueue::enqueueBuffer(AudioQueueBuffer* buffer) {
    record("queue.enqueue(" + std::to_string(buffer ? buffer->mAudioDataByteSize : 0) + ")");
    if (buffer == nullptr || buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity) {
        return kAudioStatusInvalidBuffer;
    }
    if (buffer->mAudioDataByteSize == 0) {
        return kAudioStatusBufferEmpty;
    }
    enqueued_.push_back(buffer);
    return kAudioStatusOk;
}

AudioStatus FakeAudioQueue::start() {
    record("queue.start");
    playing_ = true;
    return kAudioStatusOk;
}

AudioStatus FakeAudioQueue::stop() {
    record("queue.stop");
    playing_ = false;
    // Forgets only the order of play; the buffers stay owned by buffers_ and can be enqueued
    // again.
    enqueued_.clear();
    return kAudioStatusOk;
}

FakeAudioDevice::FakeAudioDevice(std::shared_ptr<std::vector<std::string>> log)
    : log_(std::move(log)) {
    AudioQueue::setFactory([this](const AudioStreamBasicDescription& format,
                                  AudioQueueOutputCallback callback, void* userData, MainQueue&,
                                  std::unique_ptr<AudioQueue>& queue) {
        record("queue.new");
        // The attempt is logged either way, but created_ and current_ change only on success.
        if (newOutputStatus != kAudioStatusOk) {
            return newOutputStatus;
        }
        auto created = std::make_unique<FakeAudioQueue>(this, format, callback, userData);
        ++created_;
        current_ = created.get();
        live_.insert(created.get());
        queue = std::move(created);
        return kAudioStatusOk;
    });
}

FakeAudioDevice::~FakeAudioDevice() {
    // The factory holds `this`, so it has to be uninstalled before the device goes.
    AudioQueue::setFactory(nullptr);
    for (FakeAudioQueue* queue : live_) {
        queue->device_ = nullptr;
    }
}

void FakeAudioDevice::record(const std::string& call) {
    log_->push_back(call);
    if (onCall) {
        onCall(call);
    }
}

} // namespace vivo
