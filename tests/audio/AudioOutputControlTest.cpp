/*
 * Tests starting and stopping the audio output against a fake session and a fake device. A start
 * sets the session's category, activates it, then builds a queue with three silent buffers; a stop
 * undoes the queue and deactivates the session. Tables of cases make single calls fail and compare
 * the exact calls, the log lines and what the runtime reports afterwards. The cases of a table run
 * on one runtime, so each has to end without a queue, or the next start would do nothing.
 */
#include "audio/AudioOutputFixture.h"
#include "platform/log/SystemLog.h"
#include "runtime/CoreCallbacks.h"

#include <climits>

namespace {

using vivo::AudioSessionError;
using vivo::FakeAudioSession;
using Calls = std::vector<std::string>;

// The sequence when the first category request is accepted; a refusal adds a second request.
const Calls kSessionUp = {"session.setCategory(playback, default, 0)", "session.setActive(1)"};
const Calls kQueueUp = {
    "queue.new",           "queue.allocate(4096)", "queue.enqueue(4096)", "queue.allocate(4096)",
    "queue.enqueue(4096)", "queue.allocate(4096)", "queue.enqueue(4096)", "queue.start"};
const Calls kDown = {"queue.stop", "queue.dispose", "session.setActive(0, 1)"};

Calls concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Keeps only the lines that begin with the session's prefix, so other logging during a start or
// stop does not disturb the comparison.
Calls audioSessionLogLines(const vivo::ScopedLogCapture& log) {
    Calls lines;
    for (const auto& line : log.lines()) {
        if (line.rfind("[VivoZizEzererev][iOS] audio-session", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// How one session call answers: its result and the text of the error it
// hands back (none when null).
struct Answer {
    // Independent of the error, so a call can succeed and still hand back an error, or fail
    // without one.
    bool succeeds;
    const char* error;

    // A null text becomes no error at all, which differs from an error whose text is empty.
    FakeAudioSession::Outcome outcome() const {
        return {succeeds,
                error ? std::optional<AudioSessionError>(AudioSessionError{error}) : std::nullopt};
    }
};

class AudioOutputControl : public vivo::test::AudioOutputFixture {};

TEST_F(AudioOutputControl, StartSetsUpTheSessionThenPrimesThreeSilentBuffersAndStarts) {
    vivo::ScopedLogCapture log;
    runtime->startAudio();
    // Compares the whole log, so an extra call anywhere would fail as well.
    EXPECT_EQ(*calls, concat({kSessionUp, kQueueUp}));
    EXPECT_TRUE(runtime->hasAudioQueue());
    EXPECT_TRUE(log.lines().empty());
    std::vector<uint8_t> played;
    for (int primed = 0; primed < 3; ++primed) {
        ASSERT_TRUE(queue().playNext(&played));
        EXPECT_EQ(played, std::vector<uint8_t>(4096, 0)) << "primed buffer " << primed;
    }
}

TEST_F(AudioOutputControl, TheStreamIsSixteenBitStereoAtTheRuntimesSampleRate) {
    struct Case {
        double sampleRate;
        // Zero and negative rates fall back to 44100; the others pass through unchanged.
        double streamRate;
    };
    const Case cases[] = {{48000, 48000}, {22050, 22050}, {0, 44100}, {-8000, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sample rate " << c.sampleRate);
        runtime->setAudioSampleRate(c.sampleRate);
        runtime->startAudio(); // each start reads the rate anew
        // Belongs to the queue that stopAudio disposes of, so it is read before the stop.
        const auto& format = queue().format();
        EXPECT_EQ(format.mSampleRate, c.streamRate);
        EXPECT_EQ(format.mFormatID, 0x6C70636Du) << "lpcm";
        EXPECT_EQ(format.mFormatFlags, 12u);
        // Two channels of 16 bits make 4 bytes a frame, and a packet holds one frame.
        EXPECT_EQ(format.mBytesPerPacket, 4u);
        EXPECT_EQ(format.mFramesPerPacket, 1u);
        EXPECT_EQ(format.mBytesPerFrame, 4u);
        EXPECT_EQ(format.mChannelsPerFrame, 2u);
        EXPECT_EQ(format.mBitsPerChannel, 16u);
        EXPECT_EQ(format.mReserved, 0u);
        runtime->stopAudio();
    }
    // One queue for each rate: a stop discards the queue, and the next start makes another.
    EXPECT_EQ(device.created(), 4);
}

TEST_F(AudioOutputControl, SessionSetupFailuresAreLoggedAndTheQueueStartsAnyway) {
    const Answer ok{true, nullptr};
    // When the request with a mode is refused, the category is asked for again without one, and
    // activation follows whatever the answer.
    const Calls withFallback = {"session.setCategory(playback, default, 0)",
                                "session.setCategory(playback)", "session.setActive(1)"};
    struct Case {
        const char* name;
        Answer categoryWithMode;
        // Used only when the request with a mode is refused.
        Answer categoryAlone;
        Answer activation;
        Calls sessionCalls;
        Calls logLines;
    };
    // "modo", the first refusal's text, is in no expected line: either the fallback works and
    // nothing is logged, or its own error is told. A refusal without an error reads "unknown". For
    // activation the result decides, so an error that comes with success is not logged.
    const Case cases[] = {
        {"everything accepted", ok, ok, ok, kSessionUp, {}},
        {"the fallback category is accepted", {false, "modo"}, ok, ok, withFallback, {}},
        {"both categories refused: the fallback's error is told",
         {false, "modo"},
         {false, "Categoria non disponibile"},
         ok,
         withFallback,
         {"[VivoZizEzererev][iOS] audio-session category failed: Categoria non disponibile"}},
        {"both categories refused without an error",
         {false, "modo"},
         {false, nullptr},
         ok,
         withFallback,
         {"[VivoZizEzererev][iOS] audio-session category failed: unknown"}},
        {"activation refused",
         ok,
         ok,
         {false, "Sessione occupata"},
         kSessionUp,
         {"[VivoZizEzererev][iOS] audio-session activate failed: Sessione occupata"}},
        {"activation refused without an error",
         ok,
         ok,
         {false, nullptr},
         kSessionUp,
         {"[VivoZizEzererev][iOS] audio-session activate failed: unknown"}},
        {"activation accepted with an error", ok, ok, {true, "avviso"}, kSessionUp, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->categoryWithMode = c.categoryWithMode.outcome();
        session->categoryAlone = c.categoryAlone.outcome();
        session->activation = c.activation.outcome();
        // Marks where this case begins in the log, which keeps growing across the cases.
        const size_t first = calls->size();
        vivo::ScopedLogCapture log;
        runtime->startAudio();
        // The queue part is the same in every case: no session failure keeps the queue from
        // starting.
        EXPECT_EQ(callsSince(first), concat({c.sessionCalls, kQueueUp}));
        EXPECT_EQ(audioSessionLogLines(log), c.logLines);
        EXPECT_TRUE(runtime->hasAudioQueue());
        runtime->stopAudio();
    }
}

TEST_F(AudioOutputControl, StopDisposesOfTheQueueEmptiesTheBufferAndDeactivates) {
    struct Case {
        const char* name;
        Answer deactivation;
        Calls logLines;
    };
    const Case cases[] = {
        {"accepted", {true, nullptr}, {}},
        // The error tells, not the answer.
        {"accepted with an error",
         {true, "Disattivazione negata"},
         {"[VivoZizEzererev][iOS] audio-session deactivate failed: Disattivazione negata"}},
        {"refused without an error", {false, nullptr}, {}},
        {"refused with an error",
         {false, "Audio in uso"},
         {"[VivoZizEzererev][iOS] audio-session deactivate failed: Audio in uso"}},
    };
    // Gives the buffer 1200 bytes before each stop, so finding it empty afterwards means the stop
    // cleared it.
    const auto samples = vivo::test::numberedFrames(0, 300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->deactivation = c.deactivation.outcome();
        runtime->startAudio();
        vivo::audioSampleBatchCallback(samples.data(), 300);
        const size_t first = calls->size();
        vivo::ScopedLogCapture log;
        runtime->stopAudio();
        // The same three calls whatever the session answers: the queue is gone before deactivation
        // is tried.
        EXPECT_EQ(callsSince(first), kDown);
        EXPECT_EQ(audioSessionLogLines(log), c.logLines);
        EXPECT_FALSE(runtime->hasAudioQueue());
        EXPECT_EQ(device.current(), nullptr);
        EXPECT_EQ(runtime->audioBufferedBytes(), 0u);
    }
}

TEST_F(AudioOutputControl, AQueueThatCannotBeCreatedLeavesTheStatusInLastErrorAndNoQueue) {
    struct Case {
        vivo::AudioStatus status;
        const char* lastError;
    };
    const Case cases[] = {{-66680, "audio-queue-new:-66680"},
                          {7, "audio-queue-new:7"},
                          {INT32_MIN, "audio-queue-new:-2147483648"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastError);
        device.newOutputStatus = c.status;
        const size_t first = calls->size();
        runtime->startAudio();
        EXPECT_EQ(runtime->lastError(), c.lastError);
        EXPECT_FALSE(runtime->hasAudioQueue());
        // After queue.new fails, no buffer is allocated and nothing is started.
        EXPECT_EQ(callsSince(first), concat({kSessionUp, {"queue.new"}}));

        // Nothing to stop: the session stays active.
        runtime->stopAudio();
        // Still three calls, two for the session and queue.new: the stop found no queue and added
        // none.
        EXPECT_EQ(callsSince(first).size(), kSessionUp.size() + 1);
    }
    device.newOutputStatus = vivo::kAudioStatusOk;
    runtime->startAudio();
    EXPECT_TRUE(runtime->hasAudioQueue()) << "a later start tries again";
}

TEST_F(AudioOutputControl, BuffersThatCannotBeAllocatedAreLeftOut) {
    struct Case {
        // Positions, from 0, of the allocations that fail in a start: {0, 2} leaves only the
        // middle buffer.
        std::set<int> failing;
        size_t circulating;
    };
    const Case cases[] = {{{1}, 2}, {{0, 2}, 1}, {{0, 1, 2}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.circulating << " buffers left");
        device.failingAllocations = c.failing;
        runtime->startAudio();
        EXPECT_EQ(queue().enqueuedCount(), c.circulating);
        // The queue is started even when no buffer could be allocated.
        EXPECT_TRUE(queue().playing());
        EXPECT_EQ(calls->back(), "queue.start");
        runtime->stopAudio();
    }
}

TEST_F(AudioOutputControl, RepeatedStartsAndStopsTouchNothing) {
    const auto samples = vivo::test::numberedFrames(0, 10);
    vivo::ScopedLogCapture log;
    // 10 frames at 4 bytes make the 40 bytes expected below.
    vivo::audioSampleBatchCallback(samples.data(), 10);
    runtime->stopAudio();
    EXPECT_TRUE(calls->empty());
    EXPECT_EQ(runtime->audioBufferedBytes(), 40u) << "a stop without a queue keeps the buffer";

    runtime->startAudio();
    const size_t started = calls->size();
    runtime->startAudio();
    // With a queue in place, a second start returns without even asking the session again.
    EXPECT_EQ(calls->size(), started);

    runtime->stopAudio();
    const size_t stopped = calls->size();
    // The first stop removed the queue, so this one has nothing to undo and does not deactivate
    // the session twice.
    runtime->stopAudio();
    EXPECT_EQ(calls->size(), stopped);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
