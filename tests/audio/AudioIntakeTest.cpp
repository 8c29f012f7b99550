/*
 * Follows sound from the core's callbacks into the runtime's buffer and out through the output
 * queue. The callbacks take no runtime argument, so they reach whichever runtime is active. Frames
 * carry running numbers, so the bytes that come out show exactly which frames were kept. The
 * buffer has a limit that depends on the sample rate, and past it the oldest sound is dropped.
 */
#include "audio/AudioOutputFixture.h"
#include "runtime/CoreCallbacks.h"

#include <limits>

namespace {

using vivo::audioSampleBatchCallback;
using vivo::test::bytesOf;
using vivo::test::numberedFrames;

class AudioIntake : public vivo::test::AudioOutputFixture {
  protected:
    // A new runtime starts with its counters at zero and its first-audio flag down. The old one is
    // stopped first, and the new one must be made active or the callbacks would still feed the
    // old.
    void useFreshRuntime(double sampleRate) {
        runtime->stopAudio();
        runtime = std::make_shared<vivo::VivoZizEzererevRuntime>();
        runtime->setAudioSampleRate(sampleRate);
        vivo::setActiveRuntime(runtime);
    }
    // Offers frames numbered from `first` and requires all of them to be reported as accepted,
    // even when some push older sound out.
    void offer(uint32_t first, size_t frames) {
        const auto samples = numberedFrames(first, frames);
        ASSERT_EQ(audioSampleBatchCallback(samples.data(), frames), frames);
    }
};

TEST_F(AudioIntake, ALongBatchKeepsItsLastLimitWorthOfFramesAtEachSampleRate) {
    struct Case {
        double sampleRate;
        size_t limitBytes;
    };
    // The limits equal 0.12 s of sound at 4 bytes a frame: 44100 * 0.12 = 5292 frames = 21168
    // bytes. At 11025 that would be 1323 frames, so the floor of 2048 frames, 8192 bytes, applies.
    // Zero, negative and infinite rates get the limit for 44100.
    const Case cases[] = {
        {44100, 21168}, {48000, 23040},
        {22050, 10584}, {11025, 8192},
        {8000, 8192},   {0, 21168},
        {-1, 21168},    {std::numeric_limits<double>::infinity(), 21168},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sample rate " << c.sampleRate);
        useFreshRuntime(c.sampleRate);
        const auto samples = numberedFrames(0, 10000);
        EXPECT_EQ(audioSampleBatchCallback(samples.data(), 10000), 10000u);
        // Counts the frames offered, not those kept.
        EXPECT_EQ(runtime->audioFramesQueued(), 10000u);
        EXPECT_TRUE(runtime->loggedFirstAudio());
        ASSERT_EQ(runtime->audioBufferedBytes(), c.limitBytes);

        runtime->startAudio();
        // A frame is two 16-bit samples, 4 bytes. At 44100 the last 5292 of 10000 frames stay,
        // starting with frame 4708.
        const size_t keptFrames = c.limitBytes / 4;
        EXPECT_EQ(drainThroughQueue(), bytesOf(numberedFrames(10000 - keptFrames, keptFrames)));
    }
}

TEST_F(AudioIntake, PastTheLimitTheOldestBytesGoFirst) {
    struct Case {
        const char* name;
        double sampleRate;
        uint32_t bufferedFrames;
        uint32_t batchFrames;
        size_t expectedBytes;
        // The total less the frames that fit: 5500 - 5292 = 208 in the first case. With 100
        // buffered and 6000 offered, 808 go: all 100 old ones and the batch's own first 708.
        uint32_t firstKeptFrame;
    };
    const Case cases[] = {
        {"20000 bytes buffered, 2000 offered: 832 dropped", 44100, 5000, 500, 21168, 208},
        {"exactly up to the limit: nothing dropped", 44100, 1000, 4292, 21168, 0},
        {"one frame over: one dropped", 44100, 1000, 4293, 21168, 1},
        {"a full batch replaces a full buffer", 44100, 5292, 5292, 21168, 5292},
        {"a batch over the limit skips its own start", 44100, 100, 6000, 21168, 808},
        {"the 2048-frame floor at a low rate", 11025, 2000, 100, 8192, 52},
        {"under the limit: nothing dropped", 48000, 1000, 800, 7200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useFreshRuntime(c.sampleRate);
        offer(0, c.bufferedFrames);
        offer(c.bufferedFrames, c.batchFrames);
        const uint32_t total = c.bufferedFrames + c.batchFrames;
        EXPECT_EQ(runtime->audioFramesQueued(), total);
        ASSERT_EQ(runtime->audioBufferedBytes(), c.expectedBytes);

        runtime->startAudio();
        EXPECT_EQ(drainThroughQueue(),
                  bytesOf(numberedFrames(c.firstKeptFrame, total - c.firstKeptFrame)));
    }
}

TEST_F(AudioIntake, EmptyOrNullBatchesAndAnAbsentRuntimeTakeNothing) {
    offer(0, 10);
    const auto samples = numberedFrames(10, 4);
    struct Case {
        const char* name;
        const int16_t* data;
        size_t frames;
        bool active;
    };
    const Case cases[] = {
        {"no frames", samples.data(), 0, true},
        {"null data", nullptr, 4, true},
        {"no active runtime", samples.data(), 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture still holds the runtime when none is active, so its counters can be read to
        // show that nothing reached it.
        vivo::setActiveRuntime(c.active ? runtime : nullptr);
        EXPECT_EQ(audioSampleBatchCallback(c.data, c.frames), 0u);
        EXPECT_EQ(runtime->audioFramesQueued(), 10u);
        EXPECT_EQ(runtime->audioBufferedBytes(), 40u);
    }
}

TEST_F(AudioIntake, NothingOfferedLeavesTheFirstAudioFlagDown) {
    EXPECT_EQ(audioSampleBatchCallback(nullptr, 4), 0u);
    EXPECT_FALSE(runtime->loggedFirstAudio());
}

TEST_F(AudioIntake, OneSampleCallAddsOneFrameLeftThenRight) {
    vivo::audioSampleCallback(0x1234, -2);
    EXPECT_EQ(runtime->audioFramesQueued(), 1u);
    EXPECT_TRUE(runtime->loggedFirstAudio());
    ASSERT_EQ(runtime->audioBufferedBytes(), 4u);
    runtime->startAudio();
    // Each sample goes low byte first: 0x1234 gives 34 12, and -2, which is 0xFFFE, gives FE FF.
    EXPECT_EQ(drainThroughQueue(), (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF}));
}

TEST_F(AudioIntake, SoundOfferedWhileStoppedIsTheFirstToBePlayedOnceAQueueStarts) {
    runtime->setAudioSampleRate(48000);
    offer(0, 100);
    runtime->startAudio();

    std::vector<uint8_t> played;
    // The start fills three buffers with silence without touching the waiting sound, so the sound
    // is first heard in the fourth.
    for (int primed = 0; primed < 3; ++primed) {
        ASSERT_TRUE(queue().playNext(&played));
        EXPECT_EQ(played, std::vector<uint8_t>(4096, 0)) << "primed buffer " << primed;
    }
    ASSERT_TRUE(queue().playNext(&played));
    ASSERT_EQ(played.size(), 4096u);
    const auto expected = bytesOf(numberedFrames(0, 100));
    // 100 frames make 400 bytes; the other 3696 bytes of the buffer must be silence, not
    // leftovers.
    EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + 400), expected);
    EXPECT_EQ(std::count(played.begin() + 400, played.end(), 0), 4096 - 400);
}

} // namespace
