/*
 * Checks what an app learns about itself from Resources/app.json: its name, identifier, version
 * and build, and the data and cache folders derived from the identifier. Each test that reads a
 * manifest first installs a temporary folder as the process-wide AppBundle, then asks
 * AppInfo::current() for the values or AppInfo::launchProblem() for a reason not to start. The two
 * differ on purpose: current() falls back to defaults where launchProblem() reports an error. The
 * fixture fixes the XDG folders so that paths can be compared literally, and puts the earlier
 * bundle back afterwards.
 */
#include "app/facilities/appinfo/AppInfo.h"
#include "platform/bundle/AppBundle.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using vivo::AppInfo;
using vivo::test::ScopedEnvironment;
using vivo::test::TempDir;

// An app folder whose Resources/app.json holds `manifest` (none: no file).
class AppInfoTest : public testing::Test {
  protected:
    void useManifest(const char* manifest) {
        if (manifest != nullptr) {
            app.write("Resources/app.json", manifest);
        } else {
            // Leaves a resources folder that lacks only the manifest.
            app.mkdir("Resources");
        }
        // The manifest has to be on disk before this, and the bundle object has to be new: what
        // was read for a bundle is kept, so reusing one could return the values of an earlier
        // manifest.
        vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(app.path()));
    }
    void TearDown() override { vivo::AppBundle::setCurrent(previous); }

    // Taken while the fixture is constructed, before a test body can replace the bundle.
    std::shared_ptr<vivo::AppBundle> previous = vivo::AppBundle::current();
    TempDir app;
    // Absolute paths, because a relative or empty value would be ignored in favour of a folder
    // under HOME.
    ScopedEnvironment data{"XDG_DATA_HOME", "/data/home"};
    ScopedEnvironment cache{"XDG_CACHE_HOME", "/cache/home"};
};

TEST_F(AppInfoTest, ReadsEveryFieldOfTheManifest) {
    useManifest(R"({"name": "Game Box", "identifier": "game-box", "version": "2.1.0",
                    "build": "17"})");
    const auto info = AppInfo::current();
    EXPECT_EQ(info.name, "Game Box");
    EXPECT_EQ(info.identifier, "game-box");
    EXPECT_EQ(info.version, "2.1.0");
    EXPECT_EQ(info.build, "17");
    EXPECT_EQ(info.documentFolder, "/data/home/game-box");
    EXPECT_EQ(info.cacheFolder, "/cache/home/game-box");
}

// Each field is judged by itself, so one bad value does not spoil the others: a manifest with only
// a name keeps that name and gets the default identifier and version. A number, a null or an empty
// string counts the same as a missing field.
TEST_F(AppInfoTest, FallsBackFieldByField) {
    const struct {
        const char* manifest;
        const char* name;
        const char* identifier;
        const char* version;
    } cases[] = {
        {nullptr, "Vivo", "vivo", "0.0.0"},
        {"not json {", "Vivo", "vivo", "0.0.0"},
        {"[1, 2]", "Vivo", "vivo", "0.0.0"},
        {R"({"name": "Only Name"})", "Only Name", "vivo", "0.0.0"},
        {R"({"name": 42, "version": "", "identifier": null})", "Vivo", "vivo", "0.0.0"},
    };
    for (const auto& item : cases) {
        // A folder of its own for each row, so the row without a manifest cannot find the one
        // written before it.
        TempDir folder;
        if (item.manifest != nullptr) {
            folder.write("Resources/app.json", item.manifest);
        } else {
            folder.mkdir("Resources");
        }
        vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(folder.path()));
        const auto info = AppInfo::current();
        const char* label = item.manifest ? item.manifest : "(no file)";
        EXPECT_EQ(info.name, item.name) << label;
        EXPECT_EQ(info.identifier, item.identifier) << label;
        EXPECT_EQ(info.version, item.version) << label;
        // No row gives a build, so the default is expected throughout.
        EXPECT_EQ(info.build, "0") << label;
        EXPECT_EQ(info.documentFolder, std::string("/data/home/") + item.identifier) << label;
    }
}

TEST_F(AppInfoTest, AnIdentifierThatCouldLeaveTheDataFolderIsRefused) {
    // Separators of either kind, the two dot names, a space and the empty string are refused,
    // because the identifier becomes a folder name under the data and cache folders.
    for (const char* identifier : {"../x", "..", ".", "a/b", "/abs", "a b", "", "x\\y"}) {
        EXPECT_FALSE(AppInfo::isSafeIdentifier(identifier)) << identifier;
    }
    // Dots as such are allowed: ..x is an ordinary name, unlike the bare .. above.
    for (const char* identifier : {"vivo", "game-box", "org.example.Game_2", "..x"}) {
        EXPECT_TRUE(AppInfo::isSafeIdentifier(identifier)) << identifier;
    }
    // The same rule seen from the manifest: a refused identifier is replaced whole by the default,
    // not trimmed to x, and both folders follow the default.
    useManifest(R"({"identifier": "../x"})");
    const auto info = AppInfo::current();
    EXPECT_EQ(info.identifier, "vivo");
    EXPECT_EQ(info.documentFolder, "/data/home/vivo");
    EXPECT_EQ(info.cacheFolder, "/cache/home/vivo");
}

TEST_F(AppInfoTest, AManifestThatCannotBeTrustedStopsTheLaunch) {
    // A missing identifier lets the app start with the default, while one that is present but
    // unusable stops it: {"name": "No Identifier"} passes, {"identifier": null} does not. A
    // leading byte order mark is accepted. The last two rows go past the limits on nesting and
    // size, with 200000 open brackets and a name of 2 MiB.
    const struct {
        std::string manifest;
        const char* problem; // a word the message must hold; none: the app may start
    } cases[] = {
        {R"({"identifier": "game-box"})", nullptr},
        {R"({"name": "No Identifier"})", nullptr},
        {"\xEF\xBB\xBF{\"identifier\": \"bom\"}", nullptr},
        // Nothing can be told of these, least of all which folders are the app's.
        {"not json {", "app.json is not JSON"},
        {"", "app.json is not JSON"},
        {"[1, 2]", "app.json holds array, not an object"},
        {R"("game-box")", "app.json holds string, not an object"},
        {"{\"identifier\": \"caf\xE9\"}", "app.json is not valid UTF-8"},
        {R"({"identifier": "../x"})", "\"identifier\""},
        {R"({"identifier": null})", "\"identifier\""},
        {R"({"identifier": ""})", "\"identifier\""},
        {R"({"identifier": "a/b", "name": "Slash"})", "\"identifier\""},
        {std::string(200000, '[') + std::string(200000, ']'), "nests deeper"},
        {R"({"name": ")" + std::string(2 * 1024 * 1024, 'x') + R"("})", "larger than"},
    };
    for (const auto& item : cases) {
        TempDir folder;
        folder.write("Resources/app.json", item.manifest);
        vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(folder.path()));
        const auto problem = AppInfo::launchProblem();
        // Cut to 40 characters because some manifests are far too long for a test message.
        const auto label = item.manifest.substr(0, 40);
        if (item.problem == nullptr) {
            // The message is evaluated only when the expectation fails, which is when the problem
            // holds a value to print.
            EXPECT_FALSE(problem) << label << ": " << *problem;
            continue;
        }
        ASSERT_TRUE(problem) << label;
        EXPECT_NE(problem->find(item.problem), std::string::npos) << *problem;
        // Nothing of such a manifest is used, least of all another app's folders.
        EXPECT_EQ(AppInfo::current().identifier, "vivo") << label;
    }
}

// An app.json that is no file is no manifest either, and a FIFO is not
// waited on; a missing one keeps the defaults.
TEST_F(AppInfoTest, AnAppJsonThatIsNoRegularFileStopsTheLaunchAtOnce) {
    const struct {
        const char* name;
        // Must return void because ASSERT_EQ returns from the function it stands in. A failed
        // mkfifo therefore leaves only the lambda, and the loop goes on to the checks.
        void (*make)(const std::string& path);
    } cases[] = {
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const auto& item : cases) {
        TempDir folder;
        item.make(folder.mkdir("Resources") + "/app.json");
        vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(folder.path()));
        // Nothing ever opens the FIFO for writing, so a plain blocking open for reading would hang
        // the test here.
        const auto problem = AppInfo::launchProblem();
        ASSERT_TRUE(problem) << item.name;
        EXPECT_NE(problem->find(folder.join("Resources/app.json") + " is not a regular file"),
                  std::string::npos)
            << *problem;
    }
    useManifest(nullptr);
    EXPECT_FALSE(AppInfo::launchProblem());
    EXPECT_EQ(AppInfo::current().identifier, "vivo");
}

TEST_F(AppInfoTest, TheManifestIsReadOncePerAppFolder) {
    useManifest(R"({"name": "First"})");
    EXPECT_EQ(AppInfo::current().name, "First");
    // The new content goes unnoticed while the same bundle stays current, so the values cannot
    // change under a running app.
    app.write("Resources/app.json", R"({"name": "Second"})");
    EXPECT_EQ(AppInfo::current().name, "First");
    // The path is the same as before; it is the new bundle object that causes a fresh read.
    vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(app.path()));
    EXPECT_EQ(AppInfo::current().name, "Second");
}

TEST_F(AppInfoTest, FoldersFallBackUnderHomeWithoutAnAbsoluteXdgPath) {
    useManifest(R"({"identifier": "box"})");
    // These take the place of the fixture's values for this test. A relative and an empty XDG path
    // are both unusable, so data falls back to .local/share and cache to .cache under HOME.
    const ScopedEnvironment home{"HOME", "/home/player"};
    const ScopedEnvironment relativeData{"XDG_DATA_HOME", "relative/data"};
    const ScopedEnvironment emptyCache{"XDG_CACHE_HOME", ""};
    const auto info = AppInfo::current();
    EXPECT_EQ(info.documentFolder, "/home/player/.local/share/box");
    EXPECT_EQ(info.cacheFolder, "/home/player/.cache/box");
}

} // namespace
