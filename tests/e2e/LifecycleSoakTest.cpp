// Start, pause, resume and stop again and again with the demo core, real SDL
// audio and controllers: what a run takes, the stop gives back.
#include "e2e/DemoCoreHost.h"
#include "platform/bundle/AppBundle.h"
#include "platform/loop/MainQueue.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/ManualDisplayLink.h"
#include "support/ProcessResources.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace vivo::test {
namespace {

int queuedSdlEvents() {
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

class LifecycleSoak : public testing::Test {
  protected:
    void SetUp() override {
        workingFolder = std::filesystem::current_path();
        game.write("RPG_RT.ldb", "LcfDataBase");
        game.write("RPG_RT.lmt", "LcfMapTree");
        AppBundle::setCurrent(std::make_shared<FolderAppBundle>(app.path()));
        runtime->configureWithGamePath(game.path(), saves.path(), DemoCoreLibrary::path());
    }
    void TearDown() override {
        runtime->stop();
        AppBundle::setCurrent(nullptr);
        setActiveRuntime(nullptr);
        std::filesystem::current_path(workingFolder); // a start moves into the game folder
    }

    void cycle() {
        ASSERT_TRUE(runtime->startWithError(nullptr)) << runtime->lastError();
        ASSERT_TRUE(runtime->hasAudioQueue()) << runtime->lastError();
        for (int refresh = 0; refresh < 3; ++refresh) {
            ASSERT_TRUE(links.tick());
        }
        runtime->pauseForBackground();
        ASSERT_TRUE(runtime->resumeAfterForegroundWithError(nullptr)) << runtime->lastError();
        ASSERT_TRUE(links.tick());
        runtime->stop();
        // What the stop leaves to the loop (closing the save watch, the
        // device's last notices) is done once the loop has turned past it.
        bool turned = false;
        MainQueue::main().async([&turned] { turned = true; });
        ASSERT_TRUE(MainQueue::main().runUntil([&] { return turned && runtime->saveDirFd() < 0; },
                                               std::chrono::seconds(5)));
    }

    std::filesystem::path workingFolder;
    TempDir app;
    TempDir game;
    TempDir saves;
    ManualDisplayLinks links;
    std::shared_ptr<VivoZizEzererevRuntime> runtime = std::make_shared<VivoZizEzererevRuntime>();
};

TEST_F(LifecycleSoak, DescriptorsThreadsHeapAndSdlEventsStayFlat) {
    constexpr int kWarmUp = 10; // first uses set up what lives as long as the process
    constexpr int kCycles = 100;
    for (int i = 0; i < kWarmUp; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle());
    }
    const auto before = processResources();
    const int eventsBefore = queuedSdlEvents();
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle());
    }
    const auto after = processResources();
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(queuedSdlEvents(), eventsBefore);
    // A few hundred bytes a cycle would show as tens of kilobytes; allocator
    // noise stays well below.
    EXPECT_LT(after.heapBytes, before.heapBytes + 16 * 1024)
        << "grew by " << (after.heapBytes - before.heapBytes) << " bytes over " << kCycles
        << " cycles";
}

} // namespace
} // namespace vivo::test
