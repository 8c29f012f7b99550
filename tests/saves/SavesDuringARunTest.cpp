/*
 * Runs the runtime with a test core and checks the saves that the core writes or announces during
 * a game. A hook writes the save file from inside a chosen entry point of the core, ticks run the
 * game, and turning the main loop delivers what was deferred. A refresh, in contrast, scans at
 * once if the game runs, and its events arrive on the main thread before the call returns,
 * whichever thread asked.
 */
#include "platform/fs/Paths.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "support/RuntimeWithTestCore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace vivo::test {
namespace {

using namespace std::chrono_literals;

// Writes a save file from inside the core when it is called at `entry`.
struct SaveWriter {
    std::string entry;
    std::string path;
    // A plain function with an untyped context. The core gets a bare pointer to the writer, which
    // therefore has to live as long as the hook may be called.
    static void hook(const char* entry, void* context) {
        auto* writer = static_cast<SaveWriter*>(context);
        // The file is written only if it is absent, so an entry point called on every run produces
        // one write and not a new change each time.
        if (writer->entry == entry && !fs::exists(writer->path)) {
            // The temporary stream closes here, so the file is complete before the core goes on
            // and a scan can see it.
            std::ofstream(writer->path, std::ios::binary) << "LcfSaveData";
        }
    }
};

class SavesDuringARun : public RuntimeWithTestCore {
  protected:
    void TearDown() override {
        // Comes first, because the handler refers to this fixture and in one test to locals that
        // are already gone; stopping can still run a pending scan, which must not reach it.
        runtime->setSaveEventHandler(nullptr);
        RuntimeWithTestCore::TearDown();
    }
    void startWith(const std::string& corePath, const std::string& saveFolder) {
        runtime->configureWithGamePath(game.path(), saveFolder, corePath);
        ASSERT_TRUE(runtime->startWithError(nullptr)) << runtime->lastError();
    }
    void listen() {
        runtime->setSaveEventHandler([this](const std::optional<SaveEventRecord>& record) {
            // A delivery without a record is kept as an empty object, so it still counts as an
            // event and then fails the checks of its keys.
            events.push_back(record.value_or(SaveEventRecord::object()));
            // Once false it stays false, so a single delivery on another thread is enough to fail
            // the test.
            deliveredOnMain = deliveredOnMain && MainQueue::main().isMainThread();
        });
    }
    bool waitForEvents(size_t count) {
        return MainQueue::main().runUntil([&] { return events.size() >= count; }, 2s);
    }

    std::string folder = saves.mkdir("saves");
    std::vector<SaveEventRecord> events;
    bool deliveredOnMain = true;
};

TEST_F(SavesDuringARun, ASaveTheCoreLogsIsOneEventFromTheLog) {
    SaveWriter writer{"retro_run", folder + "/Save01.lsd"};
    core.set_hook(SaveWriter::hook, &writer);
    core.log_during_run(RETRO_LOG_DEBUG, "Saving to Save01.lsd");
    startWith(core.path(), folder);
    EXPECT_TRUE(runtime->hasSaveDirWatcher());
    listen();

    // The folder reports the write too, but only once the loop turns: the
    // log line, examined right after the runs, comes first.
    for (int tick = 0; tick < 5; ++tick) {
        // Each run logs the same text, but a text is examined once, so five runs still lead to a
        // single scan.
        ASSERT_TRUE(links.tick());
    }
    // The level stands in front of the message as a number: RETRO_LOG_DEBUG is 0, hence "L0".
    EXPECT_EQ(runtime->coreLogTail(), "L0 Saving to Save01.lsd");
    ASSERT_TRUE(waitForEvents(1));
    bool settled = false;
    // Gives the folder's own report of the write time to run its scan; a second event for the same
    // save would have arrived by then.
    MainQueue::main().after(200ms, [&] { settled = true; });
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return settled; }, 3s));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["source"], "ios-core-log");
    EXPECT_EQ(events[0]["slot"], "Save01.lsd");
    EXPECT_EQ(events[0]["path"], folder + "/Save01.lsd");
    EXPECT_TRUE(deliveredOnMain);

    runtime->stop();
    EXPECT_FALSE(runtime->hasSaveDirWatcher());
}

TEST_F(SavesDuringARun, ARunWhoseSaveFolderCannotBeOpenedGoesOnUnwatched) {
    // A regular file in the place of the parent folder, so the save folder can be neither created
    // nor opened. The game must start all the same.
    const std::string blocker = saves.write("blocker", "file");
    startWith(core.path(), blocker + "/saves");
    EXPECT_TRUE(runtime->running());
    EXPECT_NE(runtime->statusString().find(" saveWatch=0 "), std::string::npos);
}

TEST_F(SavesDuringARun, RefreshScansAtOnceOnlyWhileTheGameRuns) {
    // A second core without the refresh entry point. The runtime then logs the missing symbol and
    // scans anyway, under a source of its own.
    TestCoreLibrary minimal("libvivo_testcore_minimal.so");
    ASSERT_TRUE(minimal.isOpen()) << minimal.error();
    const std::string missingSymbol =
        "[VivoZizEzererev][iOS] refresh symbol missing: EasyRpg_RefreshSaveFromHost";
    enum class State { Idle, Paused, Running };
    struct Case {
        const char* name;
        // A reference, so that comparing addresses further down tells which of the two cores the
        // row uses.
        TestCoreLibrary& library;
        State state;
        const char* source; // null: no scan
    } cases[] = {
        {"idle", core, State::Idle, nullptr},
        {"paused", core, State::Paused, nullptr},
        {"running", core, State::Running, "ios-host-refresh"},
        {"running without the entry point", minimal, State::Running, "ios-host-refresh-fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.library.reset();
        const bool hasEntryPoint = &c.library == &core;
        // A core with the entry point writes the save inside it (which shows
        // the scan comes after); otherwise it is there already.
        SaveWriter writer{"EasyRpg_RefreshSaveFromHost", folder + "/Save01.lsd"};
        c.library.set_hook(SaveWriter::hook, &writer);
        runtime->configureWithGamePath(game.path(), folder, c.library.path());
        if (c.state != State::Idle) {
            ASSERT_TRUE(runtime->startWithError(nullptr)) << runtime->lastError();
        }
        if (c.state == State::Paused) {
            runtime->pauseForBackground();
        }
        // Written after the start has taken its baseline, so a scan would report it. In the idle
        // and paused rows an empty list therefore means that no scan ran, not that there was
        // nothing to find.
        if (!hasEntryPoint || c.state != State::Running) {
            std::ofstream(writer.path) << "LcfSaveData";
        }
        listen();
        ScopedLogCapture log;

        Error error;
        // An arbitrary mark; if the refresh wrote to the error, it would not survive.
        error.code = 7;
        EXPECT_TRUE(runtime->refreshSaveCacheWithError(&error));
        EXPECT_EQ(error.code, 7) << "never filled";
        if (c.source == nullptr) {
            EXPECT_TRUE(events.empty());
        } else {
            // The loop is not turned between the refresh and this check, so the scan must have run
            // inside the call.
            ASSERT_EQ(events.size(), 1u) << "reported before the refresh returns";
            EXPECT_EQ(events[0]["source"], c.source);
            EXPECT_EQ(events[0]["slot"], "Save01.lsd");
        }
        const auto calls = c.library.callList();
        // The entry point is called only for a running game, and only if the core has it; an idle
        // or paused game leaves the core alone.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "EasyRpg_RefreshSaveFromHost"),
                  c.source != nullptr && hasEntryPoint ? 1 : 0);
        EXPECT_EQ(log.contains(missingSymbol), c.source != nullptr && !hasEntryPoint);

        // Cleared before the stop, so that a scan still pending there adds no event to the list.
        runtime->setSaveEventHandler(nullptr);
        runtime->stop();
        // The writer ends with this row, so the library must not keep a pointer to it.
        c.library.set_hook(nullptr, nullptr);
        // Otherwise the next row would find the save in its baseline, and the hook would not write
        // a file that exists.
        std::remove(writer.path.c_str());
        events.clear();
    }
}

TEST_F(SavesDuringARun, RefreshFromAnotherThreadWaitsForTheScanOnTheMainThread) {
    SaveWriter writer{"EasyRpg_RefreshSaveFromHost", folder + "/Save01.lsd"};
    core.set_hook(SaveWriter::hook, &writer);
    startWith(core.path(), folder);

    // Atomic because the other thread sets it while the main thread reads it; the plain flag below
    // is used on the main thread only.
    std::atomic<bool> returned = false;
    bool deliveredBeforeReturn = false;
    runtime->setSaveEventHandler([&](const std::optional<SaveEventRecord>& record) {
        events.push_back(*record);
        deliveredOnMain = MainQueue::main().isMainThread();
        // Still false at this point means the caller is waiting inside the refresh while the event
        // is delivered.
        deliveredBeforeReturn = !returned;
    });
    std::thread caller([&] {
        EXPECT_TRUE(runtime->refreshSaveCacheWithError(nullptr));
        returned = true;
    });
    // The main thread has to turn its loop here: the refresh waits for work that only this thread
    // can do, so joining first would leave both waiting for each other.
    const bool finished = MainQueue::main().runUntil([&] { return returned.load(); }, 5s);
    // Joined before the assertion, which may leave the test; destroying a std::thread that is
    // still joinable ends the program.
    caller.join();
    ASSERT_TRUE(finished);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["source"], "ios-host-refresh");
    EXPECT_TRUE(deliveredOnMain);
    EXPECT_TRUE(deliveredBeforeReturn);
}

} // namespace
} // namespace vivo::test
