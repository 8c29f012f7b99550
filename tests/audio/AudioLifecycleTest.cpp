/*
 * Drives a whole runtime through start, pause, resume and stop with a test core and fake audio.
 * Core calls, session calls and queue calls all land in one shared log, so their order relative to
 * each other can be compared. A hook on the fake device also records the runtime's flags at the
 * moment audio is first touched in a step. The later tests cover a queue that cannot be created
 * and sound that the core makes while it runs.
 */
#include "platform/audio/FakeAudioDevice.h"
#include "platform/audio/FakeAudioSession.h"
#include "support/RuntimeWithTestCore.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Calls = std::vector<std::string>;

// The session comes up before the queue exists, and the queue starts only after its three buffers
// are enqueued.
const Calls kStartAudio = {"session.setCategory(playback, default, 0)",
                           "session.setActive(1)",
                           "queue.new",
                           "queue.allocate(4096)",
                           "queue.enqueue(4096)",
                           "queue.allocate(4096)",
                           "queue.enqueue(4096)",
                           "queue.allocate(4096)",
                           "queue.enqueue(4096)",
                           "queue.start"};
// The session is released last, once nothing plays through it.
const Calls kStopAudio = {"queue.stop", "queue.dispose", "session.setActive(0, 1)"};

Calls concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The lifecycle with the test core, every core call and every audio platform
// call written to one log.
class AudioLifecycle : public vivo::test::RuntimeWithTestCore {
  protected:
    // The base class sets up first, since the hook goes onto its core. The core gets only a raw
    // pointer to the log, which is why TearDown has to take the hook off again.
    void SetUp() override {
        RuntimeWithTestCore::SetUp();
        vivo::AudioSession::setShared(session);
        // The lambda captures nothing, so it can be passed as a plain function pointer; the log
        // travels in the void pointer instead.
        core.set_hook(
            [](const char* entry, void* log) {
                static_cast<Calls*>(log)->push_back(std::string("core.") + entry);
            },
            calls.get());
    }
    // The runtime is torn down while hook and session are still in place, so whatever calls that
    // makes still find a live log.
    void TearDown() override {
        RuntimeWithTestCore::TearDown();
        core.set_hook(nullptr, nullptr);
        vivo::AudioSession::setShared(nullptr);
    }

    // Declared before the session and the device, because their initializers copy this pointer.
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::shared_ptr<vivo::FakeAudioSession> session =
        std::make_shared<vivo::FakeAudioSession>(calls);
    vivo::FakeAudioDevice device{calls};
};

TEST_F(AudioLifecycle, StartPauseResumeAndStopDriveAudioInTheirOrder) {
    configure(core.path());
    core.register_callbacks_in_load(false, true, 0);

    struct State {
        bool running;
        bool loaded;
        bool displayLink;
        bool coreOpen;
        bool operator==(const State&) const = default;
    };
    // Set by the first queue.new or queue.stop of a step and then left alone; the loop clears it
    // before each step.
    std::optional<State> atFirstQueueCall;
    device.onCall = [&](const std::string& call) {
        if (!atFirstQueueCall && (call == "queue.new" || call == "queue.stop")) {
            atFirstQueueCall = State{runtime->running(), runtime->loaded(),
                                     runtime->hasDisplayLink(), runtime->hasCoreHandle()};
        }
    };

    struct Step {
        const char* name;
        std::function<void()> action;
        // Start makes core calls for loading first, which are not compared here. Null compares
        // everything the step logged.
        const char* after; // the step's calls are compared from past this entry on
        Calls calls;
        State whenAudioIsReached;
        bool displayLinkAfter;
    };
    // The steps share one runtime, so their order matters. The display link is absent each time
    // audio is reached: it is made after audio starts and removed before audio stops. In the last
    // step the loaded flag is already down, although retro_unload_game comes only after the queue
    // is gone.
    const Step steps[] = {
        {"start",
         [&] { ASSERT_TRUE(runtime->startWithError(nullptr)); },
         "core.retro_get_system_av_info",
         kStartAudio,
         {true, true, false, true},
         true},
        {"pause",
         [&] { runtime->pauseForBackground(); },
         nullptr,
         concat({{"core.audio_set_state(0)"}, kStopAudio}),
         {false, true, false, true},
         false},
        {"resume",
         [&] { ASSERT_TRUE(runtime->resumeAfterForegroundWithError(nullptr)); },
         nullptr,
         concat({{"core.audio_set_state(1)"}, kStartAudio}),
         {true, true, false, true},
         true},
        {"stop",
         [&] { runtime->stop(); },
         nullptr,
         concat({kStopAudio,
                 {"core.retro_unload_game", "core.audio_set_state(0)", "core.retro_deinit"}}),
         {false, false, false, true},
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // An index and not an iterator, because the action appends to the log and may move its
        // storage.
        const size_t first = calls->size();
        atFirstQueueCall.reset();
        step.action();
        auto from = calls->begin() + static_cast<long>(first);
        if (step.after != nullptr) {
            from = std::find(from, calls->end(), step.after);
            ASSERT_NE(from, calls->end());
            ++from;
        }
        EXPECT_EQ(Calls(from, calls->end()), step.calls);
        ASSERT_TRUE(atFirstQueueCall.has_value());
        EXPECT_EQ(*atFirstQueueCall, step.whenAudioIsReached);
        EXPECT_EQ(runtime->hasDisplayLink(), step.displayLinkAfter);
    }
}

TEST_F(AudioLifecycle, AQueueThatCannotBeCreatedDoesNotFailTheStartAndResumeTriesAgain) {
    configure(core.path());
    device.newOutputStatus = -4;
    vivo::Error error;
    ASSERT_TRUE(runtime->startWithError(&error));
    EXPECT_TRUE(runtime->running());
    EXPECT_TRUE(runtime->hasDisplayLink());
    EXPECT_FALSE(runtime->hasAudioQueue());
    // The start succeeds and still leaves an error text, so lastError alone does not mean that the
    // start failed.
    EXPECT_EQ(runtime->lastError(), "audio-queue-new:-4");

    const size_t beforePause = calls->size();
    runtime->pauseForBackground();
    // Counts the entries that do not begin with "core.", which are the session and queue calls.
    EXPECT_EQ(std::count_if(calls->begin() + static_cast<long>(beforePause), calls->end(),
                            [](const std::string& call) { return call.rfind("core.", 0) != 0; }),
              0)
        << "no queue to stop, so the session is left alone";

    device.newOutputStatus = vivo::kAudioStatusOk;
    ASSERT_TRUE(runtime->resumeAfterForegroundWithError(nullptr));
    EXPECT_TRUE(runtime->hasAudioQueue());
}

TEST_F(AudioLifecycle, SoundFromTheCoresRunsIsKeptUpToTheLimitOfTheCoresSampleRate) {
    configure(core.path());
    core.set_av_info(60.0, 22050.0);
    core.set_audio_batch(3000); // from retro_run: no audio callback registered
    ASSERT_TRUE(runtime->startWithError(nullptr));
    ASSERT_NE(device.current(), nullptr);
    EXPECT_EQ(device.current()->format().mSampleRate, 22050.0);

    ASSERT_TRUE(links.tick());
    EXPECT_EQ(runtime->audioFramesQueued(), 3000u);
    // 22050 * 0.12 = 2646 frames at 4 bytes each; the other 354 of the 3000 were dropped.
    ASSERT_EQ(runtime->audioBufferedBytes(), 10584u);

    // The test core numbers its samples: frame k is left 2k, right 2k+1.
    for (int primed = 0; primed < 3; ++primed) {
        // Plays off the three silent buffers, so the next one holds the core's sound.
        ASSERT_TRUE(device.current()->playNext());
    }
    std::vector<uint8_t> played;
    ASSERT_TRUE(device.current()->playNext(&played));
    const auto* samples = reinterpret_cast<const int16_t*>(played.data());
    // Gives 354, so the first samples expected are 708 on the left and 709 on the right. The loop
    // covers 1024 frames, one 4096-byte buffer.
    const int firstKept = 3000 - 2646;
    for (int k = 0; k < 1024; ++k) {
        ASSERT_EQ(samples[2 * k], 2 * (firstKept + k)) << "frame " << k;
        ASSERT_EQ(samples[2 * k + 1], 2 * (firstKept + k) + 1) << "frame " << k;
    }
}

} // namespace
