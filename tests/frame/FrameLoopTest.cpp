#include "host/VivoZizEzererevRenderView.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "runtime/CoreCallbacks.h"
#include "support/RuntimeWithTestCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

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

// Input the core has not run with asks the link for an early tick, once per
// change; what a tick already took, or what changes nothing, does not.
TEST_F(FrameLoop, InputChangesTheCoreHasNotSeenAskForAnEarlyTick) {
    start();
    // The requests go through the main queue: everything queued before a
    // marker has run once the marker has.
    const auto requestsAfter = [&](const std::function<void()>& change) {
        change();
        bool marker = false;
        vivo::MainQueue::main().async([&] { marker = true; });
        EXPECT_TRUE(
            vivo::MainQueue::main().runUntil([&] { return marker; }, std::chrono::seconds(5)));
        return links.inputsArrived();
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        int requests;
    } cases[] = {
        {"a press", [&] { runtime->setButton("a", true); }, 1},
        {"the same press again", [&] { runtime->setButton("a", true); }, 1},
        {"a name that is no button", [&] { runtime->setButton("r1", true); }, 1},
        {"a release", [&] { runtime->setButton("a", false); }, 2},
        {"a key", [&] { runtime->setKeyboardKey(13, true); }, 3},
        {"the same key again", [&] { runtime->setKeyboardKey(13, true); }, 3},
        {"a press a tick has run with",
         [&] {
             runtime->setButton("start", true);
             ASSERT_TRUE(links.tick());
         },
         3},
        {"a press while paused",
         [&] {
             runtime->pauseForBackground();
             runtime->setButton("b", true);
         },
         3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(requestsAfter(c.change), c.requests) << c.what;
    }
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

    runtime->stop();
    vivo::videoRefreshCallback(frame.data(), 2, 2, 8);
    EXPECT_EQ(runtime->frames(), 1u) << "no active runtime: dropped";
}

size_t droppedFrameLines(const vivo::ScopedLogCapture& log) {
    const auto lines = log.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
        return line.starts_with("[VivoZizEzererev][iOS] video frame dropped ");
    }));
}

// The pitch that makes pitch * height wrap around to `bytes` (height odd).
uint64_t wrappingPitch(uint64_t height, uint64_t bytes) {
    uint64_t inverse = height; // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i) {
        inverse *= 2 - height * inverse;
    }
    return bytes * inverse;
}

// Geometry from a core is checked against what its av info declared before
// anything is copied or converted. A frame that fails is dropped: the stored
// frame, the counters and the picture stay, and the run logs it once.
TEST_F(VideoIntake, FramesBeyondTheDeclaredGeometryAreDroppedWithOneLogLine) {
    struct Geometry {
        unsigned baseWidth, baseHeight, maxWidth, maxHeight;
    };
    constexpr Geometry k320x240{320, 240, 320, 240};
    constexpr Geometry kNone{0, 0, 0, 0};
    // The frame handed over holds pitch * height bytes when `real`; otherwise
    // the core claims that geometry for a frame of 32 bytes.
    struct Case {
        const char* name;
        Geometry declared;
        unsigned width;
        unsigned height;
        uint64_t pitch;
        unsigned format;
        bool real;
        bool dropped;
    } cases[] = {
        {"declared size", k320x240, 320, 240, 1280, 1, true, false},
        {"row padding", k320x240, 320, 2, 2048, 1, true, false},
        {"sixteen-bit rows", k320x240, 16, 2, 32, 2, true, false},
        {"sizes wrapping around", k320x240, 2147437308u, 2147529989u,
         wrappingPitch(2147529989u, 32), 1, false, true},
        {"100000 square", k320x240, 100000, 100000, 400000, 1, false, true},
        {"one column too wide", k320x240, 321, 1, 1284, 1, true, true},
        {"one row too tall", k320x240, 1, 241, 4, 1, true, true},
        {"maximum above base", {320, 240, 640, 480}, 640, 480, 2560, 1, true, false},
        {"base when no maximum", {320, 240, 0, 0}, 321, 1, 1284, 1, true, true},
        {"cap without declaration", kNone, 8192, 1, 32768, 1, true, false},
        {"16384 square without declaration", kNone, 16384, 16384, 65536, 1, false, true},
        {"wider than the cap", kNone, 8193, 1, 32772, 1, true, true},
        {"pitch short of 32-bit pixels", k320x240, 16, 2, 63, 1, true, true},
        {"pitch short of 16-bit pixels", k320x240, 16, 2, 31, 2, true, true},
        {"pitch 0", k320x240, 16, 2, 0, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.reset();
        core.set_geometry(c.declared.baseWidth, c.declared.baseHeight, c.declared.maxWidth,
                          c.declared.maxHeight);
        core.set_video(4, 2, 16, c.format, 0x40); // a valid first frame
        vivo::ScopedLogCapture log;
        start();
        const auto view = runtime->createRenderView();
        ASSERT_TRUE(links.tick());
        const auto frames = runtime->frames();
        const auto stored = runtime->lastFrame();
        const auto picture = view->picture();
        ASSERT_NE(picture, nullptr);

        if (c.real) {
            core.set_video(c.width, c.height, c.pitch, c.format, 0x11);
        } else {
            core.claim_video(c.width, c.height, c.pitch);
        }
        runtime->setFastMultiplier(3);
        ASSERT_TRUE(links.tick());
        ASSERT_TRUE(links.tick());
        if (c.dropped) {
            EXPECT_EQ(runtime->frames(), frames);
            EXPECT_EQ(runtime->lastFrame(), stored);
            EXPECT_EQ(runtime->frameWidth(), 4u);
            EXPECT_EQ(view->picture()->pixels, picture->pixels) << "the previous picture stays";
            EXPECT_EQ(droppedFrameLines(log), 1u);
        } else {
            EXPECT_EQ(runtime->frames(), frames + 6);
            EXPECT_EQ(runtime->frameWidth(), c.width);
            EXPECT_EQ(runtime->lastFrame()->size(), c.pitch * c.height);
            ASSERT_NE(view->picture(), picture);
            EXPECT_EQ(view->picture()->pixels.size(), uint64_t(c.width) * c.height * 4);
            EXPECT_EQ(droppedFrameLines(log), 0u);
        }
        runtime->stop();
        runtime->setFastMultiplier(1);
    }
}

TEST_F(VideoIntake, EachRunLogsItsDroppedFramesOnce) {
    core.claim_video(100000, 100000, 400000);
    vivo::ScopedLogCapture log;
    for (int run = 1; run <= 2; ++run) {
        start();
        ASSERT_TRUE(links.tick());
        ASSERT_TRUE(links.tick());
        EXPECT_EQ(droppedFrameLines(log), size_t(run));
        runtime->stop();
    }
    EXPECT_TRUE(log.contains("[VivoZizEzererev][iOS] video frame dropped width=100000 "
                             "height=100000 pitch=400000 pxFmt=1 limit=320x240"));
}

// A core whose n-th run since reset hands over a 4x2 XRGB frame filled with
// fills[n - 1]; a fill of 0, or a run past the list, hands over none.
struct FramePlan {
    vivo::test::TestCoreLibrary* core;
    std::vector<uint8_t> fills;

    static void hook(const char* entry, void* context) {
        if (std::string_view(entry) != "retro_run") {
            return;
        }
        auto* plan = static_cast<FramePlan*>(context);
        const unsigned run = plan->core->run_count();
        const uint8_t fill = run <= plan->fills.size() ? plan->fills[run - 1] : 0;
        plan->core->set_video(4, fill != 0 ? 2 : 0, 16, 1, fill);
    }
};

class FramePresentation : public vivo::test::RuntimeWithTestCore {
  protected:
    void TearDown() override {
        core.set_hook(nullptr, nullptr);
        RuntimeWithTestCore::TearDown();
    }
};

// Every view shows the one picture converted for the tick, and a tick that
// brings no new frame leaves that very picture in place.
TEST_F(FramePresentation, ViewsShareOnePicturePerFrame) {
    FramePlan plan{&core, {0x30, 0, 0x31}};
    core.set_hook(&FramePlan::hook, &plan);
    start();
    const auto first = runtime->createRenderView();
    const auto second = runtime->createRenderView();

    ASSERT_TRUE(links.tick());
    const auto shown = first->picture();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(second->picture(), shown);
    EXPECT_EQ(shown->pixels[0], 0x30);

    ASSERT_TRUE(links.tick()); // a null frame: the previous one again
    EXPECT_EQ(runtime->presentCalls(), 4u);
    EXPECT_EQ(first->picture(), shown);
    EXPECT_EQ(second->picture(), shown);

    ASSERT_TRUE(links.tick());
    ASSERT_NE(first->picture(), shown);
    EXPECT_EQ(second->picture(), first->picture());
    EXPECT_EQ(first->picture()->pixels[0], 0x31);
    EXPECT_EQ(shown->pixels[0], 0x30) << "a picture somebody holds is never written again";
}

// In fast-forward only the last run's frame reaches the views, and it is the
// only one copied; every delivered frame is still counted. A conforming core
// sends a frame every run (the host tells it frames cannot be repeated); when
// the last run sends none, the views keep the picture they already show.
TEST_F(FramePresentation, FastForwardKeepsTheFrameOfTheLastRun) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tickFills; // one per run of the fast-forward tick
        uint8_t shown;                  // the fill the views show afterwards
        uint64_t counted;               // frames counted by that tick
    } cases[] = {
        {"a frame every run", {0x21, 0x22, 0x23, 0x24}, 0x24, 4},
        {"no frame in the middle runs", {0x21, 0, 0, 0x24}, 0x24, 2},
        {"a single run", {0x21}, 0x21, 1},
        {"no frame in the last run", {0x21, 0x22, 0x23, 0}, 0x10, 3},
        {"no frame at all", {0, 0, 0}, 0x10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.reset();
        FramePlan plan{&core, {}};
        plan.fills.reserve(c.tickFills.size() + 2);
        plan.fills.push_back(0x10); // the picture shown before the fast tick
        for (const uint8_t fill : c.tickFills) {
            plan.fills.push_back(fill);
        }
        core.set_hook(&FramePlan::hook, &plan);
        start();
        const auto view = runtime->createRenderView();
        ASSERT_TRUE(links.tick());
        const auto before = view->picture();
        ASSERT_NE(before, nullptr);
        const auto frames = runtime->frames();

        runtime->setFastMultiplier(int64_t(c.tickFills.size()));
        ASSERT_TRUE(links.tick());
        EXPECT_EQ(runtime->frames() - frames, c.counted);
        ASSERT_NE(view->picture(), nullptr);
        EXPECT_EQ(
            view->picture()->pixels,
            vivo::PixelBytes({c.shown, c.shown, c.shown, 255, c.shown, c.shown, c.shown, 255,
                              c.shown, c.shown, c.shown, 255, c.shown, c.shown, c.shown, 255,
                              c.shown, c.shown, c.shown, 255, c.shown, c.shown, c.shown, 255,
                              c.shown, c.shown, c.shown, 255, c.shown, c.shown, c.shown, 255}));
        ASSERT_NE(runtime->lastFrame(), nullptr);
        EXPECT_EQ(runtime->lastFrame()->front(), c.shown) << "the stored frame is the one shown";
        EXPECT_EQ(runtime->frameSampleSum(), 32u * c.shown);

        // The next ordinary tick stores and shows its own frame again.
        plan.fills.push_back(0x40);
        runtime->setFastMultiplier(1);
        ASSERT_TRUE(links.tick());
        EXPECT_EQ(view->picture()->pixels[0], 0x40);

        core.set_hook(nullptr, nullptr);
        runtime->stop();
    }
}

} // namespace
