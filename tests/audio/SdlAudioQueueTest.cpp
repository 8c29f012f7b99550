/*
 * Runs the real audio queue on SDL's dummy and disk drivers, so no sound hardware is needed.
 * Buffers are allocated, filled and enqueued before the start; the device consumes them on its own
 * thread, and the output callback reports them on the main loop, which a test has to run itself
 * with runUntil. The dummy driver serves the tests of callbacks, refusals and ending, while the
 * disk driver writes a file from which the exact bytes can be read back. Each test sets the driver
 * before it creates its queue.
 */
#include "platform/audio/AudioQueue.h"
#include "platform/loop/MainQueue.h"
#include "support/FileBytes.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;
using vivo::AudioQueue;
using vivo::AudioQueueBuffer;
using vivo::AudioStreamBasicDescription;
using vivo::MainQueue;
using vivo::test::ScopedEnvironment;

// The sizes have to agree with each other: 2 channels of 16 bits are 4 bytes a frame, and with one
// frame to a packet a packet is 4 bytes too. The refusal test starts from this format and spoils
// it.
AudioStreamBasicDescription stereo16(double sampleRate) {
    AudioStreamBasicDescription format;
    format.mSampleRate = sampleRate;
    format.mFormatID = vivo::kAudioFormatLinearPCM;
    format.mFormatFlags = vivo::kAudioFormatFlagIsSignedInteger | vivo::kAudioFormatFlagIsPacked;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = 2;
    format.mBitsPerChannel = 16;
    return format;
}

// What the output callback saw.
struct Played {
    // In callback order, with a buffer listed again each time it comes back.
    std::vector<AudioQueueBuffer*> buffers;
    // Once false it stays false, so a single callback on another thread is enough to fail the
    // test.
    bool allOnMainThread = true;
    // When true the same buffers go round until the queue is stopped; when false each is played
    // once and the queue runs dry.
    bool enqueueAgain = true;

    static void callback(void* userData, AudioQueue* queue, AudioQueueBuffer* buffer) {
        auto* played = static_cast<Played*>(userData);
        played->buffers.push_back(buffer);
        played->allOnMainThread = played->allOnMainThread && MainQueue::main().isMainThread();
        if (played->enqueueAgain) {
            queue->enqueueBuffer(buffer);
        }
    }
};

// Fills each buffer through fill(buffer number, byte index) and answers the pointers in the order
// enqueued, so that a test can compare them with the ones its callback gets.
std::vector<AudioQueueBuffer*> allocateAndEnqueue(AudioQueue& queue, int count, uint32_t bytes,
                                                  uint8_t (*fill)(int buffer, uint32_t index)) {
    std::vector<AudioQueueBuffer*> buffers;
    for (int b = 0; b < count; ++b) {
        AudioQueueBuffer* buffer = nullptr;
        EXPECT_EQ(queue.allocateBuffer(bytes, &buffer), vivo::kAudioStatusOk);
        auto* data = static_cast<uint8_t*>(buffer->mAudioData);
        for (uint32_t i = 0; i < bytes; ++i) {
            data[i] = fill(b, i);
        }
        // Has to be set before enqueueing: a buffer whose byte size is still zero is refused as
        // empty.
        buffer->mAudioDataByteSize = bytes;
        EXPECT_EQ(queue.enqueueBuffer(buffer), vivo::kAudioStatusOk);
        buffers.push_back(buffer);
    }
    return buffers;
}

uint8_t quiet(int, uint32_t) {
    return 0;
}

TEST(SdlAudioQueue, PlayedBuffersComeBackOnTheMainLoopInTheOrderEnqueued) {
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    // Declared before the queue, and so destroyed after it: the queue holds a pointer to this as
    // its user data.
    Played played;
    std::unique_ptr<AudioQueue> queue;
    ASSERT_EQ(
        AudioQueue::newOutput(stereo16(48000), Played::callback, &played, MainQueue::main(), queue),
        vivo::kAudioStatusOk);
    const auto buffers = allocateAndEnqueue(*queue, 3, 4096, quiet);
    ASSERT_EQ(queue->start(), vivo::kAudioStatusOk);
    // Nine callbacks are three full rounds of the three buffers, so the order is also checked for
    // buffers that the callback itself enqueued again.
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return played.buffers.size() >= 9; }, 5s));
    queue->stop();
    queue.reset();

    for (size_t i = 0; i < 9; ++i) {
        // More than nine callbacks may have arrived by now; only the first nine are compared.
        // Callback 4, for one, must bring buffers[1].
        EXPECT_EQ(played.buffers[i], buffers[i % 3]) << "callback " << i;
    }
    EXPECT_TRUE(played.allOnMainThread);
}

// Stops its queue, disposes of it, or both, from the first output callback.
struct EndingOnFirstCallback {
    bool stop;
    bool dispose;
    // Owned here so that the callback can destroy the queue that is calling it.
    std::unique_ptr<AudioQueue> queue;
    int callbacks = 0;

    static void callback(void* userData, AudioQueue*, AudioQueueBuffer*) {
        auto* self = static_cast<EndingOnFirstCallback*>(userData);
        // Counts before anything else, so a callback that comes too late still shows in the total
        // although it does nothing more.
        if (++self->callbacks > 1 || !self->queue) {
            return;
        }
        if (self->stop) {
            self->queue->stop();
        }
        if (self->dispose) {
            // With both flags set, this disposes of a queue that has just been stopped, still
            // inside its own callback.
            self->queue.reset();
        }
    }
};

TEST(SdlAudioQueue, NoBufferComesBackOnceTheQueueIsStoppedOrDisposedOf) {
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    const struct {
        const char* name;
        bool stop;
        bool dispose;
    } cases[] = {{"stopped", true, false}, {"disposed of", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndingOnFirstCallback owner{c.stop, c.dispose, nullptr, 0};
        ASSERT_EQ(AudioQueue::newOutput(stereo16(48000), EndingOnFirstCallback::callback, &owner,
                                        MainQueue::main(), owner.queue),
                  vivo::kAudioStatusOk);
        // Three buffers far shorter than one device period: the device
        // finishes all of them in one go and posts three notices; the first
        // ends the queue, so the other two must find it ended.
        allocateAndEnqueue(*owner.queue, 3, 256, quiet);
        owner.queue->start();
        ASSERT_TRUE(MainQueue::main().runUntil([&] { return owner.callbacks > 0; }, 5s));
        // Disposes of the queue in the case that only stopped it; in the others the pointer is
        // already null and this does nothing.
        owner.queue.reset();

        // The device thread is gone, so everything it posted is ahead of this.
        bool drained = false;
        // The loop runs its work in the order posted, so once this marker has run, any notice left
        // over has had its chance to reach the callback.
        MainQueue::main().async([&] { drained = true; });
        ASSERT_TRUE(MainQueue::main().runUntil([&] { return drained; }, 5s));
        EXPECT_EQ(owner.callbacks, 1);
    }
}

TEST(SdlAudioQueue, TheDeviceGetsTheEnqueuedBytesInOrderThenSilence) {
    vivo::test::TempDir folder;
    const auto file = folder.join("device.raw");
    ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    ScopedEnvironment output("SDL_DISKAUDIOFILE", file);
    Played played;
    // Each buffer is to be heard once only, so that what follows the pattern in the file can be
    // nothing but silence.
    played.enqueueAgain = false;
    std::unique_ptr<AudioQueue> queue;
    ASSERT_EQ(
        AudioQueue::newOutput(stereo16(48000), Played::callback, &played, MainQueue::main(), queue),
        vivo::kAudioStatusOk);
    // Never zero, and not a whole number of device periods.
    const auto pattern = [](int buffer, uint32_t i) {
        // Values run from 1 to 251. As 1000 is no multiple of 251, the buffers start differently,
        // at 1, 248 and 244, and a swapped or repeated buffer shows at its first byte.
        return static_cast<uint8_t>((buffer * 1000 + i) % 251 + 1);
    };
    allocateAndEnqueue(*queue, 3, 1000, pattern);
    queue->start();
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return played.buffers.size() == 3; }, 5s));
    queue->stop();
    queue.reset(); // closes the device and its file

    const auto bytes = vivo::test::readFileBytes(file);
    // The device may have played silence while paused, before the start.
    const size_t begin = bytes.find_first_not_of('\0');
    ASSERT_NE(begin, std::string::npos);
    ASSERT_GE(bytes.size() - begin, 3000u);
    for (uint32_t i = 0; i < 3000; ++i) {
        // Finds the buffer and the place in it from the position: byte 2500 is byte 500 of buffer
        // 2.
        ASSERT_EQ(static_cast<uint8_t>(bytes[begin + i]), pattern(int(i / 1000), i % 1000))
            << "byte " << i;
    }
    const std::string after = bytes.substr(begin + 3000);
    EXPECT_FALSE(after.empty()) << "the device period that ran dry is padded";
    EXPECT_EQ(after.find_first_not_of('\0'), std::string::npos) << "only silence after";
}

// Each case changes one property of a format that is otherwise playable, so the refusal can only
// come from that property.
TEST(SdlAudioQueue, FormatsItCannotPlayAreRefused) {
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    struct Case {
        const char* name;
        std::function<void(AudioStreamBasicDescription&)> change;
    };
    const Case cases[] = {
        {"not linear PCM", [](auto& f) { f.mFormatID = 0x61616320; }},
        {"float", [](auto& f) { f.mFormatFlags |= vivo::kAudioFormatFlagIsFloat; }},
        {"unsigned", [](auto& f) { f.mFormatFlags = vivo::kAudioFormatFlagIsPacked; }},
        {"non-interleaved",
         [](auto& f) { f.mFormatFlags |= vivo::kAudioFormatFlagIsNonInterleaved; }},
        {"8-bit",
         [](auto& f) {
             // Two channels of one byte make 2 bytes a frame. The sizes are changed along with the
             // depth, or the case would be refused for a mismatched frame size instead.
             f.mBitsPerChannel = 8;
             f.mBytesPerFrame = f.mBytesPerPacket = 2;
         }},
        {"six channels",
         [](auto& f) {
             // Six channels of 2 bytes make 12 bytes a frame, again so that only the channel count
             // is at fault.
             f.mChannelsPerFrame = 6;
             f.mBytesPerFrame = f.mBytesPerPacket = 12;
         }},
        {"frame size not matching", [](auto& f) { f.mBytesPerFrame = 8; }},
        {"no sample rate", [](auto& f) { f.mSampleRate = 0; }},
        {"sample rate not a number",
         [](auto& f) { f.mSampleRate = std::numeric_limits<double>::quiet_NaN(); }},
        {"infinite sample rate",
         [](auto& f) { f.mSampleRate = std::numeric_limits<double>::infinity(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto format = stereo16(48000);
        c.change(format);
        Played played;
        std::unique_ptr<AudioQueue> queue;
        EXPECT_EQ(
            AudioQueue::newOutput(format, Played::callback, &played, MainQueue::main(), queue),
            vivo::kAudioStatusUnsupportedFormat);
        // A refusal leaves the caller's pointer null, with no half-made queue to dispose of.
        EXPECT_EQ(queue, nullptr);
    }
    std::unique_ptr<AudioQueue> queue;
    // The format is a good one here, so the missing callback alone decides, and it has a status of
    // its own.
    EXPECT_EQ(AudioQueue::newOutput(stereo16(48000), nullptr, nullptr, MainQueue::main(), queue),
              vivo::kAudioStatusInvalidParameter)
        << "no callback";
}

TEST(SdlAudioQueue, OnlyItsOwnFilledBuffersCanBeEnqueued) {
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    Played played;
    std::unique_ptr<AudioQueue> queue;
    ASSERT_EQ(
        AudioQueue::newOutput(stereo16(44100), Played::callback, &played, MainQueue::main(), queue),
        vivo::kAudioStatusOk);
    AudioQueueBuffer* buffer = nullptr;
    ASSERT_EQ(queue->allocateBuffer(64, &buffer), vivo::kAudioStatusOk);
    // A newly allocated buffer has a byte size of 0, which is reported as empty rather than
    // invalid.
    EXPECT_EQ(queue->enqueueBuffer(buffer), vivo::kAudioStatusBufferEmpty);
    // One byte more than the 64 allocated.
    buffer->mAudioDataByteSize = 65;
    EXPECT_EQ(queue->enqueueBuffer(buffer), vivo::kAudioStatusInvalidBuffer);
    buffer->mAudioDataByteSize = 64;
    EXPECT_EQ(queue->enqueueBuffer(buffer), vivo::kAudioStatusOk);
    // The queue was never started, so it cannot have played the buffer and given it back in
    // between.
    EXPECT_EQ(queue->enqueueBuffer(buffer), vivo::kAudioStatusInvalidBuffer) << "already enqueued";
    uint8_t foreignBytes[64] = {};
    // Its size and data are in order; it is refused only because this queue did not allocate it.
    AudioQueueBuffer foreign{64, foreignBytes, 64};
    EXPECT_EQ(queue->enqueueBuffer(&foreign), vivo::kAudioStatusInvalidBuffer);
    EXPECT_EQ(queue->enqueueBuffer(nullptr), vivo::kAudioStatusInvalidBuffer);
}

} // namespace
