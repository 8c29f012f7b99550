#include "host/VivoZizEzererevRenderView.h"
#include "runtime/CoreCallbacks.h"
#include "support/RuntimeWithTestCore.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Calls = std::vector<std::string>;

class FrameLoop : public vivo::test::RuntimeWithTestCore {
  protected:
    size_t count(const std::string& entry) {
        const auto calls = core.callList();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), entry));
    }
    unsigned runs() { return core.run_count(); }
};

TEST_F(FrameLoop, MultiplierSetsTheRunsPerTick) {
    start();
    const std::pair<int64_t, unsigned> cases[] = {{0, 1}, {-3, 1}, {7, 7}, {25, 20}, {20, 20}};
    for (const auto& [multiplier, expected] : cases) {
        runtime->setFastMultiplier(multiplier);
        const auto before = runs();
        const auto ticksBefore = runtime->ticks();
        ASSERT_TRUE(links.tick());
        EXPECT_EQ(runs() - before, expected) << multiplier;
        EXPECT_EQ(runtime->ticks() - ticksBefore, expected) << multiplier;
    }
}

TEST_F(FrameLoop, FrameTimeFollowsTheCoreRateOncePerRun) {
    struct Case {
        double fps;
        const char* entry;
    } cases[] = {{60.0, "frame_time(16666)"},
                 {59.94, "frame_time(16683)"},
                 {30.0, "frame_time(33333)"},
                 {0.5, "frame_time(1000000)"}};
    for (const auto& c : cases) {
        core.reset();
        core.set_av_info(c.fps, 48000.0);
        core.register_callbacks_in_load(true, true, 1234);
        start();
        runtime->setFastMultiplier(3);
        ASSERT_TRUE(links.tick());
        EXPECT_EQ(count(c.entry), 3u) << c.fps;
        EXPECT_EQ(count("audio_callback"), 3u) << c.fps;
        runtime->stop();
    }
}

TEST_F(FrameLoop, ExitDuringTheThirdOfFiveRunsEndsTheTick) {
    core.register_callbacks_in_load(true, true, 0);
    core.set_video(4, 2, 16, 1, 0x40);
    core.shutdown_during_run(3);
    start();
    const auto view = runtime->createRenderView();
    runtime->setFastMultiplier(5);
    ASSERT_TRUE(links.tick());

    EXPECT_EQ(runtime->ticks(), 2u);
    EXPECT_EQ(runtime->audioCallbackCalls(), 2u);
    EXPECT_FALSE(runtime->running());
    EXPECT_EQ(runtime->lastError(), "core-exited");
    EXPECT_EQ(runtime->presentCalls(), 0u);
    EXPECT_EQ(view->picture(), nullptr);

    // Every later tick does nothing until stop.
    const auto calls = core.callList();
    ASSERT_TRUE(links.tick());
    EXPECT_EQ(core.callList(), calls);
}

TEST_F(FrameLoop, EachTickPresentsTheLastFrameToEveryViewInOrder) {
    start();
    const auto first = runtime->createRenderView();
    const auto second = runtime->createRenderView();
    ASSERT_TRUE(links.tick());
    EXPECT_EQ(runtime->presentCalls(), 0u) << "nothing delivered yet";

    core.set_video(4, 2, 16, 1, 0x40);
    runtime->setFastMultiplier(4);
    ASSERT_TRUE(links.tick());
    EXPECT_EQ(runtime->frames(), 4u);
    EXPECT_EQ(runtime->presentCalls(), 2u);
    ASSERT_NE(first->picture(), nullptr);
    ASSERT_NE(second->picture(), nullptr);
    EXPECT_EQ(first->picture()->width, 4u);
    EXPECT_EQ(first->picture()->pixels, second->picture()->pixels);
    EXPECT_EQ(first->picture()->pixels[0], 0x40);
    EXPECT_EQ(first->picture()->pixels[3], 255);
}

TEST_F(FrameLoop, TickWhileNotRunningCallsNothing) {
    start();
    runtime->pauseForBackground();
    const auto calls = core.callList();
    EXPECT_FALSE(links.tick()) << "pause invalidates the link";
    runtime->stepFrame();
    EXPECT_EQ(core.callList(), calls);
    EXPECT_EQ(runtime->ticks(), 0u);
}

class VideoIntake : public vivo::test::RuntimeWithTestCore {};

TEST_F(VideoIntake, StoresACopyWithGeometryAndSampleStatistics) {
    start();
    // 100 bytes in all (pitch 50, height 2): 100 samples, one per byte.
    std::vector<uint8_t> frame(100);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i % 4 == 0 ? 0 : 2);
    }
    vivo::videoRefreshCallback(frame.data(), 10, 2, 50);
    frame.assign(frame.size(), 0xEE); // the core's memory is not kept

    ASSERT_NE(runtime->lastFrame(), nullptr);
    EXPECT_EQ(runtime->lastFrame()->size(), 100u);
    EXPECT_EQ((*runtime->lastFrame())[1], 2);
    EXPECT_EQ(runtime->frameWidth(), 10u);
    EXPECT_EQ(runtime->frameHeight(), 2u);
    EXPECT_EQ(runtime->lastPitch(), 50u);
    EXPECT_EQ(runtime->frames(), 1u);
    EXPECT_EQ(runtime->frameSampleNonZero(), 75u);
    EXPECT_EQ(runtime->frameSampleSum(), 150u);
    EXPECT_TRUE(runtime->loggedFirstFrame());
}

TEST_F(VideoIntake, LargeFramesSampleEvenlyAcross512Bytes) {
    start();
    // 320x240 at pitch 1280: samples 600 bytes apart, byte 0 to 306600.
    std::vector<uint8_t> frame(1280 * 240, 0);
    for (size_t i = 0; i < 512; ++i) {
        frame[i * 600] = 1;
    }
    frame[306601] = 200; // between samples: not counted
    vivo::videoRefreshCallback(frame.data(), 320, 240, 1280);
    EXPECT_EQ(runtime->frameSampleNonZero(), 512u);
    EXPECT_EQ(runtime->frameSampleSum(), 512u);
}

TEST_F(VideoIntake, IgnoredFramesChangeNothing) {
    start();
    std::vector<uint8_t> frame(16, 9);
    vivo::videoRefreshCallback(frame.data(), 2, 2, 8);
    const auto stored = runtime->lastFrame();
    vivo::videoRefreshCallback(nullptr, 2, 2, 8);
    vivo::videoRefreshCallback(frame.data(), 0, 2, 8);
    vivo::videoRefreshCallback(frame.data(), 2, 0, 8);
    EXPECT_EQ(runtime->lastFrame(), stored);
    EXPECT_EQ(runtime->frames(), 1u);

    // Pitch 0 stores an empty frame that is never presented.
    const auto view = runtime->createRenderView();
    vivo::videoRefreshCallback(frame.data(), 2, 2, 0);
    EXPECT_EQ(runtime->frames(), 2u);
    EXPECT_EQ(runtime->frameSampleNonZero(), 0u);
    ASSERT_TRUE(links.tick());
    EXPECT_EQ(view->picture(), nullptr);

    runtime->stop();
    vivo::videoRefreshCallback(frame.data(), 2, 2, 8);
    EXPECT_EQ(runtime->frames(), 2u) << "no active runtime: dropped";
}

} // namespace
