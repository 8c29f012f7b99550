/*
 * Drives the save watcher with real files and checks which events come out. The usual path is to
 * start the watcher, listen, change a file and run the main loop until the folder's change has led
 * to a scan and the scan to an event. Tests that expect silence also run the loop for a while,
 * since an unwanted event could only show up later. Table tests share one fixture between cases,
 * so each pass ends by undoing its own traces.
 */
#include "SaveTrackingFixture.h"
#include "platform/log/SystemLog.h"

#include <cstdio>
#include <fstream>
#include <functional>

namespace vivo::test {
namespace {

// The system's folder watch: each way a game may write a save becomes one
// event from the folder.
using FolderEvents = SaveTracking;

TEST_F(FolderEvents, EveryWayOfWritingASaveIsReportedOnce) {
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* slot;
    } cases[] = {
        {"new file", [this] { write("Save02.lsd", "new save"); }, "Save02.lsd"},
        {"written aside and renamed into place",
         [this] {
             // A failed ASSERT in here leaves only the lambda; the test itself goes on to wait for
             // the event.
             const auto aside = write(".pending.tmp", "new save");
             ASSERT_EQ(std::rename(aside.c_str(), (saves + "/Save02.lsd").c_str()), 0);
         },
         "Save02.lsd"},
        {"existing file rewritten in place",
         [this] { std::ofstream(saves + "/Save01.lsd", std::ios::binary | std::ios::app) << "+"; },
         "Save01.lsd"},
        {"existing file touched",
         [this] { setModifiedTime(saves + "/Save01.lsd", 1'600'000'000, 0); }, "Save01.lsd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the start, so the watcher takes this save as already known. The "new
        // file" case relies on that: its one event must name Save02.lsd.
        write("Save01.lsd", "old save");
        runtime->startSaveWatcherIfNeeded();
        listen();
        c.write();
        ASSERT_TRUE(waitForEvents(1));
        runLoopFor(200ms); // a second scan would be due by now
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["source"], "ios-vnode");
        EXPECT_EQ(events[0]["slot"], c.slot);
        // Called by hand between cases; gtest calls it once more after the body, so it has to bear
        // being run twice.
        TearDown();
        events.clear();
        std::remove((saves + "/Save02.lsd").c_str());
    }
}

TEST_F(FolderEvents, RewriteWithTheSameSizeAndTimeIsNoEvent) {
    const auto path = write("Save01.lsd", "AAAA");
    setModifiedTime(path, 1'600'000'000, 123'000'000);
    runtime->startSaveWatcherIfNeeded();
    listen();

    // The temporary stream closes at the end of this statement. The bytes are thus on file before
    // the time is set, and no late flush can move it again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "BBBB";
    setModifiedTime(path, 1'600'000'000, 123'400'000); // same millisecond
    // Waiting for the scan to be scheduled comes first: without it the next wait could succeed
    // before any scan was due, and the empty event list would prove nothing.
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return runtime->saveScanScheduled(); }, 2s));
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return !runtime->saveScanScheduled(); }, 2s));
    EXPECT_TRUE(events.empty());
}

TEST_F(FolderEvents, ASaveWrittenJustBeforeTheStopIsReportedByTheStop) {
    struct Case {
        const char* name;
        std::function<void()> announce; // what happened before the stop, beside the write
        const char* source;
    } cases[] = {
        // The folder's change is still unread when the stop comes.
        {"folder change not yet read", [] {}, "ios-vnode"},
        {"scan asked for by the core's log",
         [this] { runtime->scheduleSaveScanWithSource("ios-core-log"); }, "ios-core-log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime->startSaveWatcherIfNeeded();
        listen();
        write("Save01.lsd", "the last save");
        c.announce();
        runtime->stopSaveWatcher();
        // The loop has not run since the stop, so the event must have been delivered within that
        // call. The later run shows that the pending change does not report the save a second
        // time.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["slot"], "Save01.lsd");
        EXPECT_EQ(events[0]["source"], c.source);
        runLoopFor(200ms);
        EXPECT_EQ(events.size(), 1u);
        TearDown();
        events.clear();
        std::remove((saves + "/Save01.lsd").c_str());
    }
}

// While neither the save folder nor its parent (where the game core writes)
// holds a save, both are watched; the first to hold one is watched from then on.
TEST_F(FolderEvents, TheFirstSaveInTheFolderOrItsParentDecidesWhichIsWatched) {
    const std::string parent = root.path();
    struct Case {
        const char* name;
        std::string first;  // folder of the first save
        std::string second; // the other one
    } cases[] = {
        {"parent first", parent, saves},
        {"save folder first", saves, parent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        runtime->startSaveWatcherIfNeeded();
        EXPECT_EQ(runtime->observedSavePath(), saves);
        listen();
        std::ofstream(c.first + "/Save01.lsd") << "first save";
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(events[0]["slot"], "Save01.lsd");
        EXPECT_EQ(events[0]["path"], c.first + "/Save01.lsd");
        EXPECT_EQ(runtime->observedSavePath(), c.first);
        const bool movedUp = c.first == parent;
        // The fallback line must be the last one logged when the parent won, and must not be when
        // the save folder did.
        EXPECT_EQ(log.lines().back() ==
                      "[VivoZizEzererev][iOS] save-watcher fallback parent path=" + parent,
                  movedUp);

        // The folder that lost gets its save before the winner does, so a scan still covering it
        // would have reported Save02.lsd by the time the count of two is checked.
        std::ofstream(c.second + "/Save02.lsd") << "elsewhere";
        std::ofstream(c.first + "/Save03.lsd") << "second save";
        ASSERT_TRUE(waitForEvents(2));
        runLoopFor(200ms);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1]["slot"], "Save03.lsd");
        TearDown();
        events.clear();
        // The next case needs both folders without saves again. Removing a name that was never
        // written merely fails.
        for (const auto& folder : {saves, parent}) {
            for (const char* name : {"/Save01.lsd", "/Save02.lsd", "/Save03.lsd"}) {
                std::remove((folder + name).c_str());
            }
        }
    }
}

TEST_F(FolderEvents, ChangesAfterTheStopAreNotWatched) {
    runtime->startSaveWatcherIfNeeded();
    listen();
    runtime->stopSaveWatcher();
    write("Save01.lsd", "save");
    runLoopFor(200ms);
    EXPECT_FALSE(runtime->saveScanScheduled());
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace vivo::test
