// The whole sound path on a device: the demo core driven by the runtime, the
// SDL queue, and SDL's disk driver writing what reached the device to a file.
#include "e2e/DemoCoreHost.h"
#include "platform/bundle/AppBundle.h"
#include "platform/loop/MainQueue.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/FileBytes.h"
#include "support/ManualDisplayLink.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using namespace std::chrono_literals;
using vivo::MainQueue;
using vivo::test::DemoCoreHost;
using vivo::test::DemoCoreLibrary;

constexpr size_t kFramesPerCall = 800;
constexpr size_t kFramesPerQueueBuffer = 1024;

// Stereo frames as 32-bit words, left in the low half: zero is silence.
std::vector<uint32_t> framesOf(const void* bytes, size_t byteCount) {
    std::vector<uint32_t> frames(byteCount / 4);
    std::memcpy(frames.data(), bytes, frames.size() * 4);
    return frames;
}

// What the demo core makes for `calls` audio callbacks when a bare host of
// its own drives it: no button is held, as in the run below.
std::vector<uint32_t> demoCoreSound(const std::string& game, const std::string& system,
                                    size_t calls) {
    DemoCoreHost::reset();
    auto& host = DemoCoreHost::current();
    host.systemDir = system;
    host.variables["easyrpg_debug_mode"] = "Disabled";
    DemoCoreLibrary core;
    core.connect();
    core.init();
    EXPECT_TRUE(core.load(game));
    host.audio.set_state(true);
    for (size_t i = 0; i < calls; ++i) {
        host.audio.callback();
    }
    core.unload();
    core.deinit();
    return framesOf(host.samples.data(), host.samples.size() * 2);
}

class DemoCoreSound : public testing::Test {
  protected:
    void SetUp() override {
        game.write("RPG_RT.ldb", "LcfDataBase");
        game.write("RPG_RT.lmt", "LcfMapTree");
        vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(app.path()));
    }
    void TearDown() override {
        runtime->stop();
        vivo::AppBundle::setCurrent(nullptr);
        vivo::setActiveRuntime(nullptr);
    }

    bool waitFor(const std::function<bool()>& condition) {
        return MainQueue::main().runUntil(condition, 5s);
    }
    // Waits until the buffer is empty and `buffers` more queue buffers have
    // been refilled after that: all of them silence.
    bool waitUntilDryFor(size_t buffers) {
        if (!waitFor([&] { return runtime->audioBufferedBytes() == 0; })) {
            return false;
        }
        const uint64_t dryFrom = runtime->audioFramesPlayed();
        return waitFor([&] {
            return runtime->audioFramesPlayed() >= dryFrom + buffers * kFramesPerQueueBuffer;
        });
    }

    vivo::test::TempDir app;
    vivo::test::TempDir game;
    vivo::test::TempDir saves;
    vivo::test::TempDir system;
    vivo::test::ManualDisplayLinks links;
    std::shared_ptr<vivo::VivoZizEzererevRuntime> runtime =
        std::make_shared<vivo::VivoZizEzererevRuntime>();
};

TEST_F(DemoCoreSound, TheDeviceGetsTheCoresSamplesInOrderWithSilenceOnlyWhereTheBufferRanDry) {
    constexpr size_t kCalls = 90; // 1.5 s of sound
    constexpr size_t kDryAfter = 45;
    const auto expected = demoCoreSound(game.path(), system.path(), kCalls);
    ASSERT_EQ(expected.size(), kCalls * kFramesPerCall);

    const std::string deviceFile = system.join("device.raw");
    vivo::test::ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    vivo::test::ScopedEnvironment output("SDL_DISKAUDIOFILE", deviceFile);
    runtime->configureWithGamePath(game.path(), saves.path(), DemoCoreLibrary::path());
    ASSERT_TRUE(runtime->startWithError(nullptr)) << runtime->lastError();
    ASSERT_TRUE(runtime->hasAudioQueue()) << runtime->lastError();
    ASSERT_EQ(runtime->audioSampleRate(), 48000.0);

    for (size_t call = 0; call < kCalls; ++call) {
        if (call == kDryAfter) {
            ASSERT_TRUE(waitUntilDryFor(3));
        }
        // Paced by what waits, so nothing is dropped: at most one call's worth.
        ASSERT_TRUE(waitFor([&] { return runtime->audioBufferedBytes() <= kFramesPerCall * 4; }));
        ASSERT_TRUE(links.tick());
    }
    // Three buffers after the last sound are silence played to the end.
    ASSERT_TRUE(waitUntilDryFor(6)) << "everything handed to the device";
    EXPECT_EQ(runtime->audioFramesQueued(), kCalls * kFramesPerCall);
    runtime->stop(); // closes the device and its file

    const auto bytes = vivo::test::readFileBytes(deviceFile);
    ASSERT_EQ(bytes.size() % 4, 0u);
    const auto heard = framesOf(bytes.data(), bytes.size());

    // Walk the device's frames: each is the core's next frame or silence.
    // (A core frame that is itself zero may pass for silence; either way the
    // core's frames must all come, in order.)
    size_t next = 0;
    std::map<size_t, size_t> silenceBefore; // core frame index -> silent frames before it
    for (size_t i = 0; i < heard.size(); ++i) {
        if (next < expected.size() && heard[i] == expected[next]) {
            ++next;
            continue;
        }
        ASSERT_EQ(heard[i], 0u) << "device frame " << i << " is neither silence nor core frame "
                                << next;
        ++silenceBefore[next];
    }
    EXPECT_EQ(next, expected.size()) << "core frames that reached the device";

    auto silenceAround = [&](size_t index) {
        size_t frames = 0;
        for (auto it = silenceBefore.lower_bound(index);
             it != silenceBefore.end() && it->first < index + 8; ++it) {
            frames += it->second;
        }
        return frames;
    };
    EXPECT_GE(silenceAround(0), 3 * kFramesPerQueueBuffer) << "the primed buffers";
    EXPECT_GE(silenceAround(kDryAfter * kFramesPerCall), 3 * kFramesPerQueueBuffer)
        << "where the core paused";
    EXPECT_GE(silenceAround(expected.size()), 3 * kFramesPerQueueBuffer) << "after the end";
}

} // namespace
