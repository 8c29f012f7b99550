/*
 * Plays 16-bit PCM buffers through an SDL audio device and returns each one on the owner's loop
 * once its bytes have been copied out. The factory checks the format, builds a queue and opens its
 * device; the loop thread then enqueues buffers while SDL's device thread drains them from the
 * front and posts a notice for each finished one. Both threads meet in a locked Shared block,
 * which posted notices co-own so that it outlives the queue if need be. A generation number and a
 * disposed flag make late notices do nothing.
 */
#include "platform/audio/SdlAudioQueue.h"

#include "platform/audio/AlsaErrorSilencer.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "platform/sdl/SdlProcess.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vivo {

namespace {

// Frames the device takes at a time: small, so a played buffer goes back soon.
constexpr Uint16 kDeviceFrames = 512;

// Only interleaved signed 16-bit PCM, mono or stereo, is played.
std::optional<SDL_AudioFormat> sdlFormatFor(const AudioStreamBasicDescription& format) {
    const uint32_t flags = format.mFormatFlags;
    const uint32_t channels = format.mChannelsPerFrame;
    // The sizes must agree with the channel count: stereo needs 2 * 2 = 4 bytes per frame and, at
    // one frame per packet, 4 per packet; mono needs 2 and 2. The rate limits keep the later
    // conversion to int in range.
    const bool usable =
        format.mFormatID == kAudioFormatLinearPCM &&
        (flags & kAudioFormatFlagIsSignedInteger) != 0 &&
        (flags & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved)) == 0 &&
        format.mBitsPerChannel == 16 && (channels == 1 || channels == 2) &&
        format.mBytesPerFrame == 2 * channels && format.mFramesPerPacket == 1 &&
        format.mBytesPerPacket == format.mBytesPerFrame && format.mSampleRate >= 1.0 &&
        format.mSampleRate <= double(INT_MAX);
    if (!usable) {
        return std::nullopt;
    }
    // Without the big-endian flag the samples are taken as little-endian, whatever the host's own
    // order.
    return (flags & kAudioFormatFlagIsBigEndian) != 0 ? AUDIO_S16MSB : AUDIO_S16LSB;
}

class SdlAudioQueue final : public AudioQueue {
  public:
    SdlAudioQueue(AudioQueueOutputCallback callback, void* userData, MainQueue& loop)
        : callback_(callback), userData_(userData), loop_(loop),
          shared_(std::make_shared<Shared>()) {}

    ~SdlAudioQueue() override {
        // Zero when open failed, so there is no device thread to wait for. Otherwise closing must
        // come first, because fill works on this object's members and buffers.
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_); // waits for the device thread
        }
        // Notices already posted find the queue gone and do nothing.
        shared_->disposed = true;
    }

    // Has to succeed before start or stop, which act on the device opened here. SDL opens a device
    // paused, so no buffer is read until start.
    AudioStatus open(const AudioStreamBasicDescription& format, SDL_AudioFormat sampleFormat) {
        silenceAlsaErrors();
        if (!startSdlAudio()) {
            reportNoDevice();
            return kAudioStatusDeviceUnavailable;
        }
        SDL_AudioSpec desired{};
        desired.freq = static_cast<int>(std::lround(format.mSampleRate));
        desired.format = sampleFormat;
        desired.channels = static_cast<Uint8>(format.mChannelsPerFrame);
        desired.samples = kDeviceFrames;
        desired.callback = &SdlAudioQueue::fillFromDevice;
        desired.userdata = this;
        SDL_AudioSpec obtained{};
        // No changes allowed: SDL converts to the hardware's format if needed.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0);
        if (device_ == 0) {
            reportNoDevice();
            return kAudioStatusDeviceUnavailable;
        }
        // Set while the device is still paused, so fill does not run before it has its value.
        silence_ = obtained.silence;
        return kAudioStatusOk;
    }

    AudioStatus allocateBuffer(uint32_t capacity, AudioQueueBuffer** buffer) override {
        if (buffer == nullptr || capacity == 0) {
            return kAudioStatusInvalidParameter;
        }
        auto owned = std::make_unique<OwnedBuffer>();
        // The vector is not resized afterwards, which keeps mAudioData valid for as long as the
        // queue lives.
        owned->bytes.assign(capacity, 0);
        owned->header.mAudioDataBytesCapacity = capacity;
        owned->header.mAudioData = owned->bytes.data();
        *buffer = &owned->header;
        buffers_.push_back(std::move(owned));
        return kAudioStatusOk;
    }

    AudioStatus enqueueBuffer(AudioQueueBuffer* buffer) override {
        // The ownership test comes first because it turns away null and foreign pointers before
        // anything is read through them.
        if (!owns(buffer) || buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity) {
            return kAudioStatusInvalidBuffer;
        }
        // Refused because fill would count an empty buffer as finished at once and hand it back
        // without playing a byte.
        if (buffer->mAudioDataByteSize == 0) {
            return kAudioStatusBufferEmpty;
        }
        std::lock_guard guard(shared_->lock);
        // A buffer may wait only once: with two entries it would be handed back after the first
        // while the second was still to be read.
        if (std::find(shared_->enqueued.begin(), shared_->enqueued.end(), buffer) !=
            shared_->enqueued.end()) {
            return kAudioStatusInvalidBuffer;
        }
        shared_->enqueued.push_back(buffer);
        return kAudioStatusOk;
    }

    AudioStatus start() override {
        // Zero means resume; with nothing enqueued the device simply plays silence.
        SDL_PauseAudioDevice(device_, 0);
        return kAudioStatusOk;
    }

    AudioStatus stop() override {
        // Pausing waits for a running device callback; none runs after it.
        SDL_PauseAudioDevice(device_, 1);
        // Taken only after the pause: fill takes this lock inside the device callback, so holding
        // it while waiting for that callback could block both threads for good.
        std::lock_guard guard(shared_->lock);
        shared_->enqueued.clear();
        // Counted within the buffer just dropped; left as it was, it would make the next buffer
        // start part of the way in.
        shared_->playedBytes = 0;
        ++shared_->generation;
        return kAudioStatusOk;
    }

  private:
    struct OwnedBuffer {
        AudioQueueBuffer header;
        std::vector<uint8_t> bytes;
    };

    // What the device thread and the posted notices share with the queue.
    struct Shared {
        std::mutex lock;
        std::deque<AudioQueueBuffer*> enqueued; // oldest first
        uint32_t playedBytes = 0;               // of the oldest
        uint64_t generation = 0;                // notices from before a stop are stale
        std::atomic<bool> disposed{false};
    };

    static void reportNoDevice() {
        systemLog(
            std::string(
                "[VivoZizEzererev][iOS] no audio device found, so the game plays silently (") +
            SDL_GetError() + ")");
    }

    bool owns(const AudioQueueBuffer* buffer) const {
        return buffer != nullptr &&
               std::any_of(buffers_.begin(), buffers_.end(),
                           [&](const auto& owned) { return &owned->header == buffer; });
    }

    // SDL takes a plain function pointer, so the queue travels as userdata and is cast back here.
    static void SDLCALL fillFromDevice(void* userData, Uint8* stream, int length) {
        static_cast<SdlAudioQueue*>(userData)->fill(stream, static_cast<size_t>(length));
    }

    // Device thread: copies out of the enqueued buffers, oldest first, and
    // hands each finished one back to the loop; silence where none is left.
    void fill(Uint8* stream, size_t length) {
        // Clearing keeps the vector's capacity, so the device thread seldom has to allocate here.
        played_.clear();
        uint64_t generation = 0;
        {
            std::lock_guard guard(shared_->lock);
            // Read under the same lock as the buffers are taken, so each notice carries the number
            // of the run its buffer was played in.
            generation = shared_->generation;
            size_t written = 0;
            // For example, with 2048 bytes wanted and buffers of 1500 and 1000 waiting, this
            // copies 1500, finishes the first, then copies 548 of the second and leaves
            // playedBytes at 548. The next call copies the other 452 and fills 1596 bytes with
            // silence.
            while (written < length && !shared_->enqueued.empty()) {
                AudioQueueBuffer* buffer = shared_->enqueued.front();
                const size_t left = buffer->mAudioDataByteSize - shared_->playedBytes;
                const size_t count = std::min(left, length - written);
                std::memcpy(stream + written,
                            static_cast<const uint8_t*>(buffer->mAudioData) + shared_->playedBytes,
                            count);
                written += count;
                shared_->playedBytes += static_cast<uint32_t>(count);
                if (shared_->playedBytes == buffer->mAudioDataByteSize) {
                    shared_->enqueued.pop_front();
                    shared_->playedBytes = 0;
                    played_.push_back(buffer);
                }
            }
            std::memset(stream + written, silence_, length - written);
        }
        // Posted after the lock is released, so the loop thread is not kept waiting on it
        // meanwhile.
        for (AudioQueueBuffer* buffer : played_) {
            loop_.async([this, shared = shared_, buffer, generation] {
                // Must be read through the captured `shared` before any member is used, as `this`
                // may be gone. The destructor runs on the loop's thread as well, so it cannot slip
                // in between this test and the callback.
                if (shared->disposed) {
                    return;
                }
                {
                    std::lock_guard guard(shared->lock);
                    // A buffer finished in generation 0 whose notice runs after a stop finds 1
                    // here and is not handed back.
                    if (generation != shared->generation) {
                        return;
                    }
                }
                // Called with the lock released, since the owner may enqueue the buffer again from
                // here and enqueueBuffer takes the same non-recursive lock.
                callback_(userData_, this, buffer);
            });
        }
    }

    AudioQueueOutputCallback callback_;
    void* userData_;
    MainQueue& loop_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::unique_ptr<OwnedBuffer>> buffers_; // loop thread only
    std::vector<AudioQueueBuffer*> played_;             // device thread only
    SDL_AudioDeviceID device_ = 0;
    Uint8 silence_ = 0;
};

} // namespace

AudioQueue::Factory sdlAudioQueueFactory() {
    return [](const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
              void* userData, MainQueue& loop, std::unique_ptr<AudioQueue>& queue) {
        const auto sampleFormat = sdlFormatFor(format);
        if (!sampleFormat) {
            return kAudioStatusUnsupportedFormat;
        }
        auto created = std::make_unique<SdlAudioQueue>(callback, userData, loop);
        const AudioStatus status = created->open(format, *sampleFormat);
        // On failure `queue` is left as it was and the half-made queue is destroyed on return.
        if (status == kAudioStatusOk) {
            queue = std::move(created);
        }
        return status;
    };
}

} // namespace vivo
