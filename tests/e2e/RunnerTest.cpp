#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vivo::test::lastLine;
using vivo::test::runChild;
using vivo::test::TempDir;

TEST(Runner, BadArgumentsPrintTheUsageAndExitWith2) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--game"},
        {"--saves", "/tmp"},
        {"--debug"},
        {"--game", "/tmp", "--core"},
        {"--game", "/tmp", "--frobnicate"},
        {"--game", "/tmp", "stray"},
        {"-g", "/tmp"},
    };
    for (const auto& args : cases) {
        const auto run = runChild(VIVO_RUNNER, args);
        const auto shown = testing::PrintToString(args);
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_NE(run.err.find("usage: vivo-run --game DIR"), std::string::npos) << shown << "\n"
                                                                                 << run.err;
        EXPECT_EQ(run.out, "") << shown;
    }
}

// Needs the run lifecycle and core binding.
TEST(Runner, AMissingCoreRejectsTheStartAndExitsWith1) {
    // The runner finds its core beside itself: a copy in an empty folder has none.
    TempDir app;
    TempDir game;
    TempDir saves;
    const auto runner = app.join("vivo-run");
    std::filesystem::copy_file(VIVO_RUNNER, runner);
    std::filesystem::permissions(runner, std::filesystem::perms::owner_all);

    struct Case {
        std::vector<std::string> args;
        std::string savePath;
    } cases[] = {
        {{"--game", game.path()}, ""},
        // An explicit core that does not exist is passed over too.
        {{"--game", game.path(), "--saves", saves.path(), "--core", app.join("none.so"), "--debug"},
         saves.path()},
    };
    for (const auto& c : cases) {
        const auto run = runChild(runner, c.args);
        const auto shown = testing::PrintToString(c.args);
        EXPECT_EQ(run.exitCode, 1) << shown;
        EXPECT_NE(run.err.find("E_LIBRETRO_START: Core iOS non trovato "
                               "(LibretroCore.framework/LibretroCore).\n"),
                  std::string::npos)
            << shown << "\n"
            << run.err;
        EXPECT_EQ(lastLine(run.out),
                  "running=0 loaded=0 window=0 core=EasyRPG Player coreVer=unknown ticks=0 "
                  "frames=0 size=0x0 fast=1 pxFmt=1 aq=0 ap=0 sr=44100.0 fps=60.0 saveWatch=0 "
                  "savePath=" +
                      c.savePath + " clog=- content=- err=core-missing")
            << shown;
    }
}

TEST(Runner, AStartedGameReportsItsStatusStopsAndExitsWith0) {
    TempDir work;
    TempDir saves;
    const auto game = work.join("demo-game");
    std::filesystem::copy(std::string(VIVO_EXAMPLES_DIR) + "/demo-game", game,
                          std::filesystem::copy_options::recursive);
    // A relative game folder still works although the runtime changes directory.
    const auto relativeGame = std::filesystem::relative(game).string();
    ASSERT_NE(relativeGame.front(), '/');

    const auto run = runChild(VIVO_RUNNER, {"--game", relativeGame, "--saves", saves.path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto status = lastLine(run.out);
    EXPECT_TRUE(status.starts_with("running=1 loaded=1 ")) << status;
    EXPECT_NE(status.find(" savePath=" + saves.path() + " "), std::string::npos) << status;
    EXPECT_NE(status.find(" content=RPG_RT.ldb "), std::string::npos) << status;
    EXPECT_TRUE(status.ends_with(" err=")) << status;
    EXPECT_NE(run.err.find("retro_load_game ok path=" + game + "/RPG_RT.ldb"), std::string::npos)
        << run.err;
}

} // namespace
