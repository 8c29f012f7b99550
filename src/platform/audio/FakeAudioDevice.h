#pragma once

#include "platform/audio/AudioQueue.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vivo {

class FakeAudioDevice;

// An output queue that plays a buffer only when told to (playNext).
class FakeAudioQueue final : public AudioQueue {
  public:
    FakeAudioQueue(FakeAudioDevice* device, const AudioStreamBasicDescription& format,
                   AudioQueueOutputCallback callback, void* userData);
    ~FakeAudioQueue() override;

    const AudioStreamBasicDescription& format() const { return format_; }
    bool playing() const { return playing_; }
    size_t enqueuedCount() const { return enqueued_.size(); }
    // The buffer enqueued last, or null.
    const AudioQueueBuffer* lastEnqueued() const {
        return enqueued_.empty() ? nullptr : enqueued_.back();
    }

    // Plays the oldest enqueued buffer: copies its bytes into `played` when
    // given, then hands it back through the output callback on the calling
    // thread. Answers false, doing nothing, while stopped or with nothing
    // enqueued.
    bool playNext(std::vector<uint8_t>* played = nullptr);

    AudioStatus allocateBuffer(uint32_t capacity, AudioQueueBuffer** buffer) override;
    AudioStatus enqueueBuffer(AudioQueueBuffer* buffer) override;
    AudioStatus start() override;
    AudioStatus stop() override;

  private:
    friend class FakeAudioDevice;
    struct OwnedBuffer {
        AudioQueueBuffer header;
        std::vector<uint8_t> bytes;
    };
    void record(const std::string& call);

    FakeAudioDevice* device_;
    AudioStreamBasicDescription format_;
    AudioQueueOutputCallback callback_;
    void* userData_;
    std::vector<std::unique_ptr<OwnedBuffer>> buffers_;
    std::deque<AudioQueueBuffer*> enqueued_;
    int allocations_ = 0;
    bool playing_ = false;
};

// Installs a queue factory whose queues play only when the test says so, for
// as long as it lives. Every call on its queues is written to a call log that
// may be shared with a FakeAudioSession: "queue.new", "queue.allocate(<bytes>)",
// "queue.enqueue(<bytes>)", "queue.start", "queue.stop", "queue.dispose".
class FakeAudioDevice {
  public:
    explicit FakeAudioDevice(std::shared_ptr<std::vector<std::string>> log =
                                 std::make_shared<std::vector<std::string>>());
    ~FakeAudioDevice();
    FakeAudioDevice(const FakeAudioDevice&) = delete;
    FakeAudioDevice& operator=(const FakeAudioDevice&) = delete;

    // Non-zero: creating a queue fails with this status.
    AudioStatus newOutputStatus = kAudioStatusOk;
    // Numbers of the allocations (from 0, counted per queue) that fail.
    std::set<int> failingAllocations;
    // Called after each entry written to the call log.
    std::function<void(const std::string& call)> onCall;

    const std::vector<std::string>& calls() const { return *log_; }
    int created() const { return created_; }
    // The queue created last, while it has not been disposed of.
    FakeAudioQueue* current() const { return current_; }

  private:
    friend class FakeAudioQueue;
    void record(const std::string& call);

    std::shared_ptr<std::vector<std::string>> log_;
    std::set<FakeAudioQueue*> live_;
    FakeAudioQueue* current_ = nullptr;
    int created_ = 0;
};

} // namespace vivo
