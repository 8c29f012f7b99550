/*
 * Checks which folder the save watcher observes, how it opens it and how it lets go, judged by the
 * observed path, the descriptor, the status string and exact log lines. A start takes the
 * configured folder, falls back to the parent if only that exists, or creates the missing folders.
 * A stop forgets the watch at once, but the descriptor is closed later on the main queue, so tests
 * turn the loop before they expect it to be gone.
 */
#include "FakeFolderWatches.h"
#include "SaveTrackingFixture.h"
#include "platform/fs/Paths.h"
#include "platform/log/SystemLog.h"

#include <unistd.h>

#include <algorithm>

namespace vivo::test {
namespace {

using SaveWatcherStart = SaveTracking;

// The two paths differ only when the watcher fell back to the parent folder.
std::string startedLine(const std::string& observed, const std::string& configured) {
    return "[VivoZizEzererev][iOS] save-watcher started path=" + observed +
           " (configured=" + configured + ")";
}

// The blanks on both sides tie the match to a whole field: looking for 1 does not find
// "saveWatch=10".
bool statusShowsWatch(const VivoZizEzererevRuntime& runtime, int shown) {
    return runtime.statusString().find(" saveWatch=" + std::to_string(shown) + " ") !=
           std::string::npos;
}

TEST_F(SaveWatcherStart, WatchesTheConfiguredFolderOnceAndShowsItInTheStatus) {
    ScopedLogCapture log;
    EXPECT_TRUE(statusShowsWatch(*runtime, 0));
    runtime->startSaveWatcherIfNeeded();
    const int descriptor = runtime->saveDirFd();
    EXPECT_TRUE(descriptorIsOpen(descriptor));
    EXPECT_TRUE(runtime->hasSaveDirWatcher());
    EXPECT_EQ(runtime->observedSavePath(), saves);
    EXPECT_TRUE(statusShowsWatch(*runtime, 1));

    // A second start changes nothing: the descriptor stays the same, and the single log line below
    // covers both calls.
    runtime->startSaveWatcherIfNeeded();
    EXPECT_EQ(runtime->saveDirFd(), descriptor);
    EXPECT_EQ(log.lines(), std::vector<std::string>{startedLine(saves, saves)});

    runtime->stopSaveWatcher();
    EXPECT_TRUE(statusShowsWatch(*runtime, 0));
    EXPECT_FALSE(runtime->hasSaveDirWatcher());
    EXPECT_EQ(runtime->observedSavePath(), "");
}

TEST_F(SaveWatcherStart, MissingFolderWithAParentWithoutSavesWatchesTheParentUncreated) {
    // Only the last folder is missing. Its parent is the test's root, which exists and holds no
    // save.
    const std::string configured = root.join("not-yet");
    runtime->configureWithGamePath(root.path(), configured, std::nullopt);
    ScopedLogCapture log;
    runtime->startSaveWatcherIfNeeded();
    EXPECT_EQ(runtime->observedSavePath(), root.path());
    EXPECT_FALSE(fs::exists(configured));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[VivoZizEzererev][iOS] save-watcher fallback parent (no save "
                               "files yet) path=" +
                                   root.path(),
                               startedLine(root.path(), configured)}));
}

TEST_F(SaveWatcherStart, MissingFolderAndParentAreCreatedAndWatched) {
    // The parent "a/b" is missing too, so there is nothing to fall back to and the whole path is
    // created.
    const std::string configured = root.join("a/b/saves");
    runtime->configureWithGamePath(root.path(), configured, std::nullopt);
    runtime->startSaveWatcherIfNeeded();
    EXPECT_TRUE(fs::isDirectory(configured));
    EXPECT_EQ(runtime->observedSavePath(), configured);
    EXPECT_TRUE(runtime->hasSaveDirWatcher());
}

TEST_F(SaveWatcherStart, FailedOpenIsLoggedAndLeavesNoWatch) {
    // A folder that cannot exist: its parent is a file.
    const std::string blocker = root.write("blocker", "file");
    const std::string configured = blocker + "/saves";
    runtime->configureWithGamePath(root.path(), configured, std::nullopt);
    ScopedLogCapture log;
    runtime->startSaveWatcherIfNeeded();
    // The path leads through a regular file, so open fails with ENOTDIR, and creating the folder
    // cannot help.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[VivoZizEzererev][iOS] save-watcher open failed path=" +
                                       configured + " errno=" + std::to_string(ENOTDIR)});
    EXPECT_LT(runtime->saveDirFd(), 0);
    EXPECT_FALSE(runtime->hasSaveDirWatcher());
    // The path stays set although the open failed; it is the stop below that clears it.
    EXPECT_EQ(runtime->observedSavePath(), configured);
    EXPECT_TRUE(statusShowsWatch(*runtime, 0));

    runtime->stopSaveWatcher(); // harmless without a watch
    EXPECT_EQ(runtime->observedSavePath(), "");
    EXPECT_TRUE(log.lines().size() == 1);
}

TEST_F(SaveWatcherStart, NoSaveFolderMeansNoWatchAndNoLog) {
    // Replaces the folder set in SetUp with an empty path, which ends the start before anything is
    // opened or logged.
    runtime->configureWithGamePath(root.path(), "", std::nullopt);
    ScopedLogCapture log;
    runtime->startSaveWatcherIfNeeded();
    EXPECT_FALSE(runtime->hasSaveDirWatcher());
    EXPECT_EQ(runtime->saveDirFd(), -1);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SaveWatcherStart, AWatchThatCannotBeMadeClosesItsDescriptorSilently) {
    FakeFolderWatches watches;
    watches.refuse = true;
    // The lowest free number is the one the open will take.
    const int next = ::dup(0);
    ::close(next);
    ScopedLogCapture log;
    // Nothing may open a descriptor between the probe above and this call, or the open would get
    // another number than `next` and the check below would prove nothing.
    runtime->startSaveWatcherIfNeeded();
    EXPECT_EQ(runtime->saveDirFd(), -1);
    EXPECT_FALSE(descriptorIsOpen(next));
    EXPECT_FALSE(runtime->hasSaveDirWatcher());
    EXPECT_TRUE(statusShowsWatch(*runtime, 0));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SaveWatcherStart, ACancelledWatchClosesOnlyItsOwnDescriptor) {
    runtime->startSaveWatcherIfNeeded();
    const int first = runtime->saveDirFd();
    runtime->stopSaveWatcher();
    // Closed by the cancellation, after the stop, so a quick restart gets a
    // new descriptor that the old cancellation must leave alone.
    EXPECT_TRUE(descriptorIsOpen(first));
    runtime->startSaveWatcherIfNeeded();
    const int second = runtime->saveDirFd();
    // The first descriptor is still open at the restart, so the system cannot hand out its number
    // again.
    ASSERT_NE(second, first);
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return !descriptorIsOpen(first); }, 2s));
    // The late cancellation closed the first descriptor only; the runtime still holds the second
    // and has not been reset to -1.
    EXPECT_EQ(runtime->saveDirFd(), second);
    EXPECT_TRUE(descriptorIsOpen(second));

    runtime->stopSaveWatcher();
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return !descriptorIsOpen(second); }, 2s));
    EXPECT_EQ(runtime->saveDirFd(), -1);
}

TEST_F(SaveWatcherStart, ARuntimeThatGoesAwayStillClosesItsDescriptor) {
    runtime->startSaveWatcherIfNeeded();
    const int descriptor = runtime->saveDirFd();
    ASSERT_TRUE(descriptorIsOpen(descriptor));
    // Drops the fixture's reference to a runtime that was never stopped. The new one gives
    // TearDown something to work on, while the loop below lets the old watch close its descriptor.
    runtime = std::make_shared<VivoZizEzererevRuntime>();
    EXPECT_TRUE(MainQueue::main().runUntil([&] { return !descriptorIsOpen(descriptor); }, 2s));
}

} // namespace
} // namespace vivo::test
