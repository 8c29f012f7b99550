/*
 * Follows a queue buffer through one turn: samples go in by the batch callback, the fake queue
 * plays a buffer, and the refill that comes back is compared with the numbered frames put in. All
 * cases share one runtime, so each relies on the one before having been drained.
 */
#include "audio/AudioOutputFixture.h"
#include "runtime/CoreCallbacks.h"

namespace {

using vivo::test::bytesOf;
using vivo::test::numberedFrames;

class AudioPlayback : public vivo::test::AudioOutputFixture {};

TEST_F(AudioPlayback, APlayedBufferGoesBackFullWhateverWasBuffered) {
    struct Case {
        uint32_t bufferedFrames;
        size_t copiedBytes;
    };
    // 1000 bytes, nothing, exactly one buffer, more than one buffer.
    const Case cases[] = {{250, 1000}, {0, 0}, {1024, 4096}, {1500, 4096}};
    runtime->setAudioSampleRate(48000);
    runtime->startAudio();
    uint32_t nextFrame = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferedFrames << " frames buffered");
        const auto samples = numberedFrames(nextFrame, c.bufferedFrames);
        vivo::audioSampleBatchCallback(samples.data(), c.bufferedFrames);
        const uint64_t playedBefore = runtime->audioFramesPlayed();

        ASSERT_TRUE(queue().playNext());
        EXPECT_EQ(queue().enqueuedCount(), 3u)
            << "the buffer goes back to the queue that played it";
        const auto* refill = queue().lastEnqueued();
        ASSERT_EQ(refill->mAudioDataByteSize, 4096u);
        const auto* bytes = static_cast<const uint8_t*>(refill->mAudioData);
        const std::vector<uint8_t> copied(bytes, bytes + c.copiedBytes);
        // Four bytes make one stereo frame, so 4096 copied bytes must be the 1024 frames from
        // nextFrame on, oldest first.
        EXPECT_EQ(copied, bytesOf(numberedFrames(nextFrame, uint32_t(c.copiedBytes / 4))));
        EXPECT_EQ(std::count(bytes + c.copiedBytes, bytes + 4096, 0),
                  static_cast<long>(4096 - c.copiedBytes))
            << "the rest is silence";
        EXPECT_EQ(runtime->audioFramesPlayed(), playedBefore + 1024) << "silence included";
        // Of 1500 frames, 6000 bytes go in and 4096 leave, so 1904 stay; 250 frames fit whole and
        // leave 0.
        EXPECT_EQ(runtime->audioBufferedBytes(), c.bufferedFrames * 4 - c.copiedBytes);

        // Whatever stayed behind is the next buffer's start.
        drainThroughQueue();
        nextFrame += c.bufferedFrames;
    }
}

} // namespace
