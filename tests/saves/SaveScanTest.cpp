/*
 * Changes real files in the fixture's save folder, runs scans by hand and compares the delivered
 * events with the fingerprint table the runtime keeps. Most tests start the watcher first, which
 * takes the files already present as the baseline, then change the folder and scan; a scan reports
 * what differs from the table and brings the table up to date. The last two tests leave the folder
 * out and hand fingerprints straight to the emitting call. Since the fake watch stays silent, the
 * number of events depends on the test's own calls alone.
 */
#include "FakeFolderWatches.h"
#include "SaveTrackingFixture.h"
#include "saves/SaveEventRecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace vivo::test {
namespace {

// A fixed second in the past, so a record's modification time cannot be confused with the time of
// the event.
constexpr int64_t kBaseSeconds = 1'600'000'000;
constexpr long kBaseNanoseconds = 123'100'000; // 123.1 ms rounds to 123

// Scans run by hand; the folder watch reports nothing by itself here.
class SaveScan : public SaveTracking {
  protected:
    // A member of the fixture, so it is in place before a test body starts the watcher and still
    // there when TearDown stops it.
    FakeFolderWatches watches;
};

TEST_F(SaveScan, SavesPresentAtTheStartAreTheBaselineAndANewOneIsOneEvent) {
    write("Save01.lsd", "old");
    runtime->startSaveWatcherIfNeeded();
    listen();
    // In the table before any scan by hand: the start itself read the folder.
    EXPECT_EQ(runtime->saveFingerprints().count("Save01.lsd"), 1u);

    const auto path = write("Save02.lsd", "twelve bytes");
    // Set after the write, because writing gives the file a new modification time.
    setModifiedTime(path, kBaseSeconds, kBaseNanoseconds);
    // The clock is read on both sides of the scan, so `ts` only has to fall between the two
    // readings and no delay has to be assumed.
    const int64_t before = currentTimeMilliseconds();
    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");
    const int64_t after = currentTimeMilliseconds();

    ASSERT_EQ(events.size(), 1u);
    const auto& record = events[0];
    // Exactly the seven keys checked below; an additional key would fail here.
    EXPECT_EQ(record.size(), 7u);
    EXPECT_EQ(record["type"], "save_event_libretro");
    EXPECT_EQ(record["source"], "ios-vnode");
    EXPECT_EQ(record["slot"], "Save02.lsd");
    EXPECT_EQ(record["path"], saves + "/Save02.lsd");
    // The kind is checked apart from the value, because nlohmann::json compares numbers across
    // kinds: a floating 12.0 would also equal 12u.
    EXPECT_TRUE(record["size"].is_number_unsigned());
    EXPECT_EQ(record["size"], 12u);
    EXPECT_TRUE(record["modifiedAtMs"].is_number_integer());
    EXPECT_EQ(record["modifiedAtMs"], kBaseSeconds * 1000 + 123);
    EXPECT_TRUE(record["ts"].is_number_integer());
    EXPECT_GE(record["ts"].get<int64_t>(), before);
    EXPECT_LE(record["ts"].get<int64_t>(), after);

    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");
    EXPECT_EQ(events.size(), 1u) << "reported once";
}

// A save counts as changed when its size or its rounded millisecond count differs; its bytes are
// not compared. From 123.1 ms, adding 0.3 gives 123.4 and still rounds to 123, so nothing is
// reported, while adding 1 gives 124.1 and rounds to 124.
TEST_F(SaveScan, OnlyTheSizeAndTheMillisecondCount) {
    struct Case {
        const char* name;
        const char* contents;
        long nanoseconds;
        bool reported;
    } cases[] = {
        {"other bytes, same size, same time", "BBBB", kBaseNanoseconds, false},
        {"same size, later in the same millisecond", "AAAA", kBaseNanoseconds + 300'000, false},
        {"same size, next millisecond", "AAAA", kBaseNanoseconds + 1'000'000, true},
        {"other size, same time", "AAAAA", kBaseNanoseconds, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same four bytes and the same time, in place before the start
        // so that they form the baseline.
        const auto path = write("Save01.lsd", "AAAA");
        setModifiedTime(path, kBaseSeconds, kBaseNanoseconds);
        runtime->startSaveWatcherIfNeeded();
        listen();

        // The temporary stream closes at the end of this statement. The bytes are thus written
        // before the time is set, and no late flush can move it again.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.contents;
        setModifiedTime(path, kBaseSeconds, c.nanoseconds);
        runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");
        EXPECT_EQ(events.size(), c.reported ? 1u : 0u);
        // Stops the watcher by hand so that the next row's start takes a new baseline. The
        // framework calls TearDown again after the last row, when there is no open descriptor left
        // to wait for.
        TearDown();
        events.clear();
    }
}

TEST_F(SaveScan, ADeletedSaveIsNoEventAndComesBackAsNew) {
    const auto path = write("Save01.lsd", "AAAA");
    setModifiedTime(path, kBaseSeconds, kBaseNanoseconds);
    runtime->startSaveWatcherIfNeeded();
    listen();

    ASSERT_EQ(std::remove(path.c_str()), 0);
    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");
    EXPECT_TRUE(events.empty());
    // The scan dropped the entry because the name was no longer in the folder, and told the
    // listener nothing.
    EXPECT_EQ(runtime->saveFingerprints().count("Save01.lsd"), 0u);

    // The very same size and time: only a forgotten entry makes it news.
    write("Save01.lsd", "AAAA");
    setModifiedTime(path, kBaseSeconds, kBaseNanoseconds);
    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["slot"], "Save01.lsd");
}

TEST_F(SaveScan, NamesAreMatchedWithoutRegardToCaseAndOthersNeverEnterTheTable) {
    runtime->startSaveWatcherIfNeeded();
    listen();
    // The first two names differ from the usual spelling only in case. The others break the
    // pattern: an ending too many, no digits, another word, or something in front of "Save".
    for (const char* name : {"save05.LSD", "SAVE7.lsd", "Save05.lsd.tmp", "Save.lsd", "notes.txt",
                             "QuickSave01.lsd", ".Save01.lsd"}) {
        write(name, "x");
    }
    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");

    // Collected in sets because the order in which a folder lists its entries is not fixed.
    std::set<std::string> slots;
    for (const auto& record : events) {
        slots.insert(record["slot"].get<std::string>());
    }
    const std::set<std::string> expected{"SAVE7.lsd", "save05.LSD"};
    // Slots keep the spelling found on disk; matching without regard to case does not rewrite the
    // name.
    EXPECT_EQ(slots, expected);
    std::set<std::string> tracked;
    for (const auto& [name, fingerprint] : runtime->saveFingerprints()) {
        tracked.insert(name);
    }
    // The table is checked as well as the events, since a rejected name could be tracked without
    // being reported.
    EXPECT_EQ(tracked, expected);
}

TEST_F(SaveScan, ASaveWhoseAttributesCannotBeReadIsReportedWithZeros) {
    runtime->startSaveWatcherIfNeeded();
    listen();
    // A link to nothing: the folder lists the name, but stat follows the link and fails. The name
    // alone makes it a save, so it is still reported, with zeros in place of the attributes.
    ASSERT_EQ(::symlink((saves + "/gone").c_str(), (saves + "/Save03.lsd").c_str()), 0);
    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["slot"], "Save03.lsd");
    EXPECT_EQ(events[0]["path"], saves + "/Save03.lsd");
    EXPECT_EQ(events[0]["size"], 0);
    EXPECT_EQ(events[0]["modifiedAtMs"], 0);
}

// What a scan records for each kind of entry, against what stat says of the
// same path (a link followed); a second scan after one save changed reports
// that one alone and leaves the others' fingerprints as they were.
TEST_F(SaveScan, EachKindOfEntryIsRecordedAsStatSeesItAndOnlyAChangeIsNews) {
    runtime->startSaveWatcherIfNeeded();
    listen();
    // Outside the save folder, so it can enter the table only through the link made below.
    const std::string elsewhere = root.write("elsewhere.bin", "linked target");
    write("Save01.lsd", "plain save");
    write("notes.txt", "not a save");
    write("Save02.lsd.bak", "not a save");
    write(".Save03.lsd", "hidden, not a save name");
    write("inner/Save04.lsd", "one level deeper");
    root.mkdir("saves/Save05.lsd"); // a folder with a save's name
    ASSERT_EQ(::symlink(elsewhere.c_str(), (saves + "/Save06.lsd").c_str()), 0);
    ASSERT_EQ(::symlink((saves + "/gone").c_str(), (saves + "/Save07.lsd").c_str()), 0);
    const std::string locked = write("Save08.lsd", "no permissions");
    // stat needs search permission on the folders of the path, not read permission on the file, so
    // this save still yields its size and time.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");

    const struct {
        const char* name;
        bool readable;
    } expected[] = {
        {"Save01.lsd", true},  {"Save05.lsd", true}, {"Save06.lsd", true},
        {"Save07.lsd", false}, {"Save08.lsd", true},
    };
    // Five entries remain. The folder `inner` and the three files whose names do not match are
    // absent from the table, not merely unreported.
    ASSERT_EQ(runtime->saveFingerprints().size(), std::size(expected));
    ASSERT_EQ(events.size(), std::size(expected));
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.name);
        const std::string path = saves + "/" + entry.name;
        struct stat info {};
        // Confirms the row's own assumption first, so a platform that treats an entry differently
        // fails here and not in the comparison below.
        ASSERT_EQ(::stat(path.c_str(), &info) == 0, entry.readable);
        // Built with the same conversion to milliseconds. A double near 1.6 billion seconds has
        // steps well below a microsecond, so adding the nanoseconds as a fraction keeps the
        // millisecond exact enough to round.
        const SaveFingerprint want = {
            {"path", path},
            {"size", entry.readable ? uint64_t(info.st_size) : 0u},
            {"modifiedAtMs", entry.readable ? millisecondsFromSeconds(double(info.st_mtim.tv_sec) +
                                                                      info.st_mtim.tv_nsec / 1e9)
                                            : 0}};
        const auto found = runtime->saveFingerprints().find(entry.name);
        ASSERT_NE(found, runtime->saveFingerprints().end());
        EXPECT_EQ(found->second, want);
        EXPECT_EQ(runtime->snapshotSaveFingerprints().at(entry.name), want);
    }

    // A copy, because the next scan changes the runtime's table.
    const SaveFingerprintTable before = runtime->saveFingerprints();
    events.clear();
    // Grows from 10 to 22 bytes, so the size alone makes it a change even if both writes fall into
    // the same millisecond.
    write("Save01.lsd", "plain save, longer now");
    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-core-log");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["slot"], "Save01.lsd");
    EXPECT_EQ(events[0]["source"], "ios-core-log");
    EXPECT_EQ(events[0]["size"], 22u);
    for (const auto& [name, fingerprint] : runtime->saveFingerprints()) {
        if (name != "Save01.lsd") {
            EXPECT_EQ(fingerprint, before.at(name)) << name;
        }
    }
    EXPECT_EQ(runtime->saveFingerprints().at("Save01.lsd")["size"], 22u);
}

TEST_F(SaveScan, WithoutAHandlerChangesAreAbsorbed) {
    runtime->startSaveWatcherIfNeeded();
    write("Save01.lsd", "first");
    // Nobody listens, yet the table takes in the new save, which is why the next scan has nothing
    // to tell.
    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");

    listen();
    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");
    EXPECT_TRUE(events.empty()) << "not kept for a later listener";

    // From 5 to 12 bytes, a change that does not depend on the clock.
    write("Save01.lsd", "second write");
    runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");
    EXPECT_EQ(events.size(), 1u);
}

// A value that is absent or of the wrong kind becomes an empty path or a zero, and a missing
// source becomes "ios-vnode". Nothing is converted: the text "12" does not become 12, nor does
// true become 1. A fingerprint that is null and no object at all is treated like an empty one.
TEST_F(SaveScan, EveryRecordHasSevenKeysWhateverTheFingerprintLacks) {
    listen();
    struct Case {
        const char* name;
        SaveFingerprint info;
        std::optional<std::string> source;
        std::string path;
        nlohmann::json size;
        nlohmann::json modifiedAtMs;
        std::string expectedSource;
    } cases[] = {
        {"complete",
         {{"path", "/s/Save01.lsd"}, {"size", 12u}, {"modifiedAtMs", 1'600'000'000'123}},
         "ios-core-log",
         "/s/Save01.lsd",
         12u,
         1'600'000'000'123,
         "ios-core-log"},
        {"empty", nlohmann::json::object(), std::nullopt, "", 0, 0, "ios-vnode"},
        {"wrong kinds",
         {{"path", 7}, {"size", "12"}, {"modifiedAtMs", true}},
         "ios-vnode",
         "",
         0,
         0,
         "ios-vnode"},
        {"not a record", nlohmann::json(), std::nullopt, "", 0, 0, "ios-vnode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // No watcher runs here and the loop is not turned: the call delivers its record before it
        // returns.
        runtime->emitSaveEventForSlot("Save01.lsd", c.info, c.source);
        ASSERT_EQ(events.size(), 1u);
        const auto& record = events[0];
        EXPECT_EQ(record.size(), 7u);
        EXPECT_EQ(record["type"], "save_event_libretro");
        EXPECT_EQ(record["source"], c.expectedSource);
        EXPECT_EQ(record["slot"], "Save01.lsd");
        EXPECT_EQ(record["path"], c.path);
        EXPECT_EQ(record["size"], c.size);
        EXPECT_EQ(record["modifiedAtMs"], c.modifiedAtMs);
        EXPECT_TRUE(record["ts"].is_number_integer());
    }
}

TEST_F(SaveScan, AHandlerMayReplaceItselfWhileCalled) {
    int calls = 0;
    runtime->setSaveEventHandler([&](const std::optional<SaveEventRecord>&) {
        // Counted before the handler is cleared, since clearing may destroy this closure together
        // with what it captured.
        ++calls;
        runtime->setSaveEventHandler(nullptr);
    });
    runtime->emitSaveEventForSlot("Save01.lsd", nlohmann::json::object(), std::nullopt);
    // Finds no handler any more, so the count stays at 1. The first call also shows that a handler
    // may be replaced from inside its own run.
    runtime->emitSaveEventForSlot("Save02.lsd", nlohmann::json::object(), std::nullopt);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace vivo::test
