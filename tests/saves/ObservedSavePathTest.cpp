/*
 * Checks which folder the runtime picks for watching saves: the configured one or its parent. Each
 * row builds both places in a directory of its own, configures a runtime with them and asks for
 * the choice twice, comparing the answer, the log lines and the state left behind. Nothing here
 * starts the watcher, so only the decision itself is tested.
 */
#include "platform/fs/Paths.h"
#include "platform/log/SystemLog.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vivo::test {
namespace {

// What stands at a path before the choice is made; the table pairs one for the parent with one for
// the configured folder.
enum class Place { FolderWithSaves, FolderWithoutSaves, Missing, RegularFile };

// Makes `path` into what the case wants, its parent being made already.
void prepare(const std::string& path, Place place) {
    switch (place) {
    case Place::FolderWithSaves:
        std::filesystem::create_directories(path);
        std::ofstream(path + "/Save01.lsd") << "save";
        break;
    case Place::FolderWithoutSaves:
        // The folder is not empty, so a choice that looked for just any file, and not for saves,
        // would fail the rows using it.
        std::filesystem::create_directories(path);
        std::ofstream(path + "/notes.txt") << "notes";
        break;
    case Place::RegularFile:
        std::ofstream(path) << "file";
        break;
    case Place::Missing:
        break;
    }
}

TEST(ObservedSavePath, EveryRowOfTheChoice) {
    const std::string fallback = "[VivoZizEzererev][iOS] save-watcher fallback parent path=";
    const std::string noSavesYet =
        "[VivoZizEzererev][iOS] save-watcher fallback parent (no save files yet) path=";
    // The parent is chosen in two situations: it holds saves and the configured folder has none,
    // or the configured path is no folder while the parent is one. Otherwise the configured path
    // stands, even if it does not exist. The log text depends on the parent: "missing, saves
    // above" gives the plain fallback line, "missing, none above" the one saying there are no save
    // files yet.
    struct Case {
        const char* name;
        Place parent;
        Place configured;
        bool watchesParent;
        std::string logPrefix; // "" for no line
    } cases[] = {
        {"saves here, saves above", Place::FolderWithSaves, Place::FolderWithSaves, false, ""},
        {"saves here, none above", Place::FolderWithoutSaves, Place::FolderWithSaves, false, ""},
        {"none here, saves above", Place::FolderWithSaves, Place::FolderWithoutSaves, true,
         fallback},
        {"none here, none above", Place::FolderWithoutSaves, Place::FolderWithoutSaves, false, ""},
        {"missing, saves above", Place::FolderWithSaves, Place::Missing, true, fallback},
        {"missing, none above", Place::FolderWithoutSaves, Place::Missing, true, noSavesYet},
        {"a file, none above", Place::FolderWithoutSaves, Place::RegularFile, true, noSavesYet},
        {"a file, saves above", Place::FolderWithSaves, Place::RegularFile, true, fallback},
        {"missing, parent a file", Place::RegularFile, Place::Missing, false, ""},
        {"missing, parent missing", Place::Missing, Place::Missing, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const std::string parent = root.join("parent");
        const std::string configured = parent + "/saves";
        prepare(parent, c.parent);
        // Below a regular file no folder can be made, and below a missing parent
        // create_directories would make the parent too and so change the row.
        if (c.parent != Place::RegularFile && c.parent != Place::Missing) {
            prepare(configured, c.configured);
        }
        auto runtime = std::make_shared<VivoZizEzererevRuntime>();
        runtime->configureWithGamePath(root.path(), configured, std::nullopt);

        // Capturing starts after the configuration, so the lines compared below come from the two
        // calls alone.
        ScopedLogCapture log;
        EXPECT_EQ(runtime->resolveObservedSavePath(), c.watchesParent ? parent : configured);
        // The second call must decide and log afresh: a row with a prefix expects the same line
        // twice.
        EXPECT_EQ(runtime->resolveObservedSavePath(), c.watchesParent ? parent : configured);
        const std::vector<std::string> expected =
            c.logPrefix.empty() ? std::vector<std::string>{}
                                : std::vector<std::string>(2, c.logPrefix + parent);
        EXPECT_EQ(log.lines(), expected) << "one line at every call that takes the row";
        // It only computes.
        EXPECT_EQ(fs::exists(configured), c.configured != Place::Missing &&
                                              c.parent != Place::RegularFile &&
                                              c.parent != Place::Missing);
        // Stays empty because resolving a path does not make it the observed one.
        EXPECT_EQ(runtime->observedSavePath(), "");
    }
}

TEST(ObservedSavePath, WithoutAParentOrAFolderNothingIsWatched) {
    auto runtime = std::make_shared<VivoZizEzererevRuntime>();
    ScopedLogCapture log;
    runtime->configureWithGamePath("", "relative-saves-that-do-not-exist", std::nullopt);
    EXPECT_EQ(runtime->resolveObservedSavePath(), "relative-saves-that-do-not-exist");
    // Configuring the same runtime again replaces the earlier path, and an empty one comes back
    // empty without a log line.
    runtime->configureWithGamePath("", "", std::nullopt);
    EXPECT_EQ(runtime->resolveObservedSavePath(), "");
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace vivo::test
