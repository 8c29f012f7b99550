/*
 * Checks how folder changes and core log texts lead to save scans that run a little later on the
 * main queue. Either trigger schedules a scan, and triggers that arrive while one is pending join
 * it, so its records carry the source of the first. Stopping the watcher runs a pending scan at
 * once. The tests fire folder changes through the fake watch, feed log texts through a helper and
 * turn the main loop until the scan has run; tests that count events start the watcher first,
 * because its baseline decides what is new.
 */
#include "FakeFolderWatches.h"
#include "SaveTrackingFixture.h"
#include "platform/log/SystemLog.h"

#include <algorithm>
#include <functional>

namespace vivo::test {
namespace {

// Folder changes arrive when the test fires them.
class SaveTriggers : public SaveTracking {
  protected:
    // Does what a core's log call and the following tick do together. The text has to be recorded
    // first, because the second call examines the recorded one.
    void logLine(const std::string& text) {
        runtime->recordCoreLog(text);
        runtime->emitSaveEventFromCoreLogIfNeeded();
    }

    FakeFolderWatches watches;
};

TEST_F(SaveTriggers, ABurstOfTriggersIsOneScanCarryingTheFirstSource) {
    struct Case {
        const char* name;
        // The two triggers swap places between the rows, so the expected source follows the order
        // and not the kind of trigger.
        std::function<void()> first;
        std::function<void()> later;
        const char* source;
    } cases[] = {
        {"folder first", [this] { watches.change(); },
         [this] { logLine("L0 Saving to Save01.lsd"); }, "ios-vnode"},
        {"log line first", [this] { logLine("L0 Saving to Save02.lsd"); },
         [this] { watches.change(); }, "ios-core-log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime->startSaveWatcherIfNeeded();
        bool wroteFromHandler = false;
        runtime->setSaveEventHandler([&](const std::optional<SaveEventRecord>& record) {
            events.push_back(*record);
            // Seen only by a second scan of the same burst.
            if (!wroteFromHandler) {
                // Set before the write, so the second record of the burst does not write the file
                // again.
                wroteFromHandler = true;
                write("Save09.lsd", "late");
            }
        });
        write("Save01.lsd", "one");
        // Read before the trigger fires, so the measured time cannot come out shorter than the
        // real delay.
        const auto firstTrigger = std::chrono::steady_clock::now();
        c.first();
        // Written after the trigger and still part of its scan, which shows that the folder is
        // read when the scan runs and not when it is scheduled.
        write("Save02.lsd", "two");
        c.later();
        watches.change();
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_GE(std::chrono::steady_clock::now() - firstTrigger, 120ms);
        // Longer than the 120 ms delay, so a second scan queued by the later triggers would have
        // run by now and reported Save09.lsd as a third event.
        runLoopFor(200ms);
        ASSERT_EQ(events.size(), 2u) << "the burst made more than one scan";
        for (const auto& record : events) {
            EXPECT_EQ(record["source"], c.source);
        }

        // Once the pending scan has run, a trigger schedules a new one.
        watches.change();
        ASSERT_TRUE(waitForEvents(3));
        EXPECT_EQ(events[2]["slot"], "Save09.lsd");
        TearDown();
        events.clear();
        for (const char* name : {"Save01.lsd", "Save02.lsd", "Save09.lsd"}) {
            // Removed once the watcher has stopped; otherwise the next row's start would take
            // these files into its baseline and find nothing new.
            std::remove((saves + "/" + name).c_str());
        }
    }
}

// The phrase may stand anywhere in the text, even after a line break, in any case and with any run
// of blanks before the name. The name must follow directly and have digits, so "QuickSave01.lsd"
// fails, but nothing is asked of what comes after ".lsd": "Save01.lsdx" still matches.
TEST_F(SaveTriggers, LogTextsThatAnnounceASave) {
    struct Case {
        const char* text;
        bool schedules;
    } cases[] = {
        {"L0 Saving to Save01.lsd", true},
        {"L3 saving TO \t save7.LSD", true},
        {"L0 Autosave\nSaving to Save12.lsd done", true},
        {"L0 Saving to Save01.lsdx", true},
        {"L0 Saving to Save.lsd", false},
        {"L0 Saving toSave01.lsd", false},
        {"L0 Saving to QuickSave01.lsd", false},
        {"L0 Loading Save01.lsd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        runtime->stopSaveWatcher(); // forgets a scan scheduled by the row before
        logLine(c.text);
        // The watcher was never started here, so a matching text schedules a scan without one.
        EXPECT_EQ(runtime->saveScanScheduled(), c.schedules);
        EXPECT_EQ(runtime->lastSaveLogLine(), c.text) << "remembered, match or not";
    }
}

TEST_F(SaveTriggers, ALogTextIsExaminedOnce) {
    runtime->startSaveWatcherIfNeeded();
    listen();
    write("Save01.lsd", "one");
    logLine("L0 Saving to Save01.lsd");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events[0]["source"], "ios-core-log");

    // The same text on later ticks, even after another write.
    write("Save01.lsd", "one rewritten");
    // The file did grow, so a scan would find news. None is scheduled because the text equals the
    // remembered one; the folder is not consulted.
    for (int tick = 0; tick < 5; ++tick) {
        runtime->emitSaveEventFromCoreLogIfNeeded();
        EXPECT_FALSE(runtime->saveScanScheduled());
    }
    // An empty text is not examined and forgets nothing.
    logLine("");
    EXPECT_FALSE(runtime->saveScanScheduled());
    EXPECT_EQ(runtime->lastSaveLogLine(), "L0 Saving to Save01.lsd");
}

TEST_F(SaveTriggers, ALogLineAfterTheFolderReportedTheSaveAddsNoEvent) {
    runtime->startSaveWatcherIfNeeded();
    listen();
    write("Save01.lsd", "one");
    watches.change();
    ASSERT_TRUE(waitForEvents(1));
    logLine("L0 Saving to Save01.lsd");
    ASSERT_TRUE(runtime->saveScanScheduled());
    // Waits for the flag and not for an event, because the expected result is that no event comes.
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return !runtime->saveScanScheduled(); }, 2s));
    // The folder's scan had already put this save in the table, so the scan from the log finds no
    // difference.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(SaveTriggers, AScanPendingAtTheStopRunsThenAndARestartTakesANewBaseline) {
    runtime->startSaveWatcherIfNeeded();
    listen();
    write("Save01.lsd", "written while watched");
    watches.change();
    // The pending scan runs inside this call, while the baseline still exists to compare with, and
    // keeps the source of its trigger.
    runtime->stopSaveWatcher();
    ASSERT_EQ(events.size(), 1u) << "the save belongs to the stopped run";
    EXPECT_EQ(events[0]["slot"], "Save01.lsd");
    EXPECT_EQ(events[0]["source"], "ios-vnode");
    EXPECT_FALSE(runtime->saveScanScheduled());
    runLoopFor(200ms);
    EXPECT_EQ(events.size(), 1u) << "every save would look new to a late scan";
    events.clear();

    // Saves written while nothing is watched are part of the next baseline.
    write("Save03.lsd", "written while stopped");
    runtime->startSaveWatcherIfNeeded();
    write("Save02.lsd", "written after the restart");
    watches.change();
    ASSERT_TRUE(waitForEvents(1));
    runLoopFor(200ms);
    // Save01.lsd and Save03.lsd were both in the folder at the restart, so only the file written
    // after it counts as new.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["slot"], "Save02.lsd");
}

// Compares whole lines, so a line that merely contains the text is not counted. The lines are kept
// in a local, so both iterators belong to the same list.
long timesLogged(const ScopedLogCapture& log, const std::string& line) {
    const auto lines = log.lines();
    return std::count(lines.begin(), lines.end(), line);
}

// A core that writes its saves somewhere else than the watched folder (the
// game folder, say) announces them in its log: the scan that follows finds
// nothing, and one line names the folder it looked in.
TEST_F(SaveTriggers, ASaveTheLogAnnouncesButTheFolderLacksIsNamedOnce) {
    const std::string outOfSight = "[VivoZizEzererev][iOS] core saved Save01.lsd but no new or "
                                   "changed save is in path=" +
                                   saves;
    struct Case {
        const char* name;
        // Any new or changed save silences the line, even one with another name than the log
        // announced, as the third row shows.
        const char* writtenHere; // into the watched folder before the log line, or none
        bool lineExpected;
    } cases[] = {
        {"written elsewhere", nullptr, true},
        {"written here", "Save01.lsd", false},
        {"another save written here", "Save02.lsd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        runtime->startSaveWatcherIfNeeded();
        listen();
        if (c.writtenHere != nullptr) {
            write(c.writtenHere, c.name);
        }
        // The row's name makes each text different, since a text equal to the remembered one would
        // not be examined. It stands after ".lsd", where it does not disturb the match.
        logLine(std::string("L0 Saving to Save01.lsd (") + c.name + ")");
        runLoopFor(200ms);
        EXPECT_EQ(timesLogged(log, outOfSight), c.lineExpected ? 1 : 0);
        EXPECT_EQ(events.size(), c.writtenHere != nullptr ? 1u : 0u);

        // A later scan with nothing announced says nothing more.
        runtime->refreshSaveCacheWithError(nullptr);
        // No game runs in this test, so the refresh above does not scan. This change schedules a
        // scan that no log text announced, and the count of lines, taken over the whole row, must
        // not grow.
        watches.change();
        runLoopFor(200ms);
        EXPECT_EQ(timesLogged(log, outOfSight), c.lineExpected ? 1 : 0);
        TearDown();
        events.clear();
        for (const char* name : {"Save01.lsd", "Save02.lsd"}) {
            std::remove((saves + "/" + name).c_str());
        }
    }
}

} // namespace
} // namespace vivo::test
