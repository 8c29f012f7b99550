/*
 * Drives the built command-line runner as a child process and judges it from outside: its exit
 * code, the JSON save events and closing status line on stdout, and the messages on stderr.
 * Refused arguments exit with 2 and a failed start with 1, a stuck core ends the process with 3,
 * and a stop signal gives 128 plus its number. Tests of whole runs play a copied demo game, hold
 * buttons over given refreshes and read the status fields as text. Events come before the status,
 * so the order and number of stdout lines matter as much as their content.
 */
#include "support/ChildProcess.h"
#include "support/PngFile.h"
#include "support/TempDir.h"
#include "support/TestCoreLibrary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>

namespace {

using vivo::test::lastLine;
using vivo::test::runChild;
using vivo::test::TempDir;
using namespace std::chrono_literals;

// A closing newline adds no empty entry: "a\nb\n" gives two lines and empty text gives none, so
// callers can compare the size with an exact number of printed lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The slots of the save events among `lines`, in order.
std::vector<std::string> savedSlots(const std::vector<std::string>& lines) {
    std::vector<std::string> slots;
    for (const auto& line : lines) {
        // An event is told from the status by its opening brace. A broken event, or one without a
        // slot, throws here and so fails the test instead of being skipped.
        if (line.starts_with("{")) {
            slots.push_back(nlohmann::json::parse(line).at("slot"));
        }
    }
    return slots;
}

TEST(Runner, BadArgumentsPrintTheUsageAndExitWith2) {
    // Refreshes count from 1 and a range may not run backwards, so a@0-3 and a@5-3 are both
    // refused. Numbers must be whole words: "2x" is not read as 2.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--game"},
        {"--saves", "/tmp"},
        {"--debug"},
        {"--game", "/tmp", "--core"},
        {"--game", "/tmp", "--frobnicate"},
        {"--game", "/tmp", "stray"},
        {"-g", "/tmp"},
        {"--game", "/tmp", "--frames", "-1"},
        {"--game", "/tmp", "--frames", "ten"},
        {"--game", "/tmp", "--fast", "2x"},
        {"--game", "/tmp", "--press", "a"},
        {"--game", "/tmp", "--press", "a@0-3"},
        {"--game", "/tmp", "--press", "a@5-3"},
        {"--game", "/tmp", "--key", "enter@1-2"},
        {"--game", "/tmp", "--watchdog", "soon"},
    };
    for (const auto& args : cases) {
        const auto run = runChild(VIVO_RUNNER, args);
        const auto shown = testing::PrintToString(args);
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_NE(run.err.find("usage: vivo-run --game DIR"), std::string::npos) << shown << "\n"
                                                                                 << run.err;
        // Complaints belong on stderr; a program reading stdout for events and the status must
        // find nothing there.
        EXPECT_EQ(run.out, "") << shown;
    }
}

// Naming a core that does not exist counts as a bad argument. That differs from a default core
// missing beside the runner, which fails the start, prints a status and exits with 1.
TEST(Runner, AMissingCoreOrAnUnknownButtonIsNamedAndExitsWith2BeforeAnyStart) {
    TempDir game;
    const auto missingCore = game.join("none.so");
    const struct {
        std::vector<std::string> args;
        std::string told;
    } cases[] = {
        {{"--game", game.path(), "--core", missingCore}, "no such core: " + missingCore},
        {{"--game", game.path(), "--press", "jump@1-2"},
         "no button is named \"jump\"; the names are a, b, x, y, l, l1, r, l2, r2, l3, r3, up, "
         "down, left, right, start, select\n"},
    };
    for (const auto& c : cases) {
        const auto run = runChild(VIVO_RUNNER, c.args);
        const auto shown = testing::PrintToString(c.args);
        EXPECT_EQ(run.exitCode, 2) << shown;
        // The button message is compared with its whole list of names, so adding, renaming or
        // reordering a button means changing the expected text too.
        EXPECT_NE(run.err.find(c.told), std::string::npos) << shown << "\n" << run.err;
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
    // Sets the copy's mode to read, write and execute for the owner, so it can be run whatever
    // mode the copying left.
    std::filesystem::permissions(runner, std::filesystem::perms::owner_all);

    // Without --saves the status shows an empty savePath; with it, the given folder. --debug must
    // leave the status line unchanged.
    struct Case {
        std::vector<std::string> args;
        std::string savePath;
    } cases[] = {
        {{"--game", game.path()}, ""},
        {{"--game", game.path(), "--saves", saves.path(), "--debug"}, saves.path()},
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
        // The whole line is compared, so a new, renamed or reordered field shows up here. The
        // core's name reads EasyRPG Player even with loaded=0, while a loaded demo core reports
        // its own name.
        EXPECT_EQ(lastLine(run.out),
                  "running=0 loaded=0 window=1 core=EasyRPG Player coreVer=unknown ticks=0 "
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
    // Makes sure the path handed over really is relative, or the test would pass without trying
    // that case.
    ASSERT_NE(relativeGame.front(), '/');

    const auto run = runChild(VIVO_RUNNER, {"--game", relativeGame, "--saves", saves.path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto status = lastLine(run.out);
    EXPECT_TRUE(status.starts_with("running=1 loaded=1 ")) << status;
    // The spaces on both sides tie the match to one complete field; a longer path that merely
    // begins the same does not pass.
    EXPECT_NE(status.find(" savePath=" + saves.path() + " "), std::string::npos) << status;
    EXPECT_NE(status.find(" content=RPG_RT.ldb "), std::string::npos) << status;
    EXPECT_TRUE(status.ends_with(" err=")) << status;
    // The log must show the path built from `game`, not the relative argument, which proves the
    // argument was resolved before the directory changed.
    EXPECT_NE(run.err.find("retro_load_game ok path=" + game + "/RPG_RT.ldb"), std::string::npos)
        << run.err;
}

// A copy of the demo game, so runs leave the example folder untouched.
class DemoGameRun : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy(std::string(VIVO_EXAMPLES_DIR) + "/demo-game", game,
                              std::filesystem::copy_options::recursive);
    }
    // Must stay declared before `game`, whose initializer calls it: members are built in the order
    // of their declaration.
    TempDir work;
    TempDir saves;
    const std::string game = work.join("demo-game");
};

TEST_F(DemoGameRun, PlaysTheRefreshesAndSavesTheViewsPictureAtTheCoresResolution) {
    // The picture goes beside the game copy, not into it, and is removed with `work`.
    const auto shot = work.join("shot.png");
    const auto run = runChild(VIVO_RUNNER, {"--game", game, "--frames", "600", "--unthrottled",
                                            "--press", "right@100-160", "--screenshot", shot});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto status = lastLine(run.out);
    EXPECT_TRUE(status.starts_with("running=1 loaded=1 window=1 core=Vivo Demo Core ")) << status;
    EXPECT_NE(status.find(" ticks=600 frames=600 size=320x240 fast=1 pxFmt=1 "), std::string::npos)
        << status;

    const auto png = vivo::test::readPngAsRgba(shot);
    ASSERT_EQ(png.width, 320u);
    ASSERT_EQ(png.height, 240u);
    size_t lit = 0;
    for (size_t i = 0; i < png.pixels.size(); i += 4) {
        // The sum is taken first, then compared with 0, so each pixel with some colour adds 1 and
        // a black one adds 0.
        lit += png.pixels[i] + png.pixels[i + 1] + png.pixels[i + 2] > 0;
        ASSERT_EQ(png.pixels[i + 3], 255) << "pixel " << i / 4;
    }
    // There are four bytes to a pixel, so an eighth of the bytes is half the pixels: 320 x 240
    // gives 307200 bytes, and more than 38400 of the 76800 pixels must be lit.
    EXPECT_GT(lit, png.pixels.size() / 8) << "the demo scene is mostly lit";
}

TEST_F(DemoGameRun, FastForwardRunsTheCoreKTimesPerRefresh) {
    // The factor is held between 1 and 20: 30 refreshes at 20 give 600 ticks, 50 is cut to 20 and
    // gives the same 600, and 0 is raised to 1 and gives 30.
    const std::pair<const char*, const char*> cases[] = {
        {"20", " ticks=600 frames=600 size=320x240 fast=20 "},
        {"50", " ticks=600 frames=600 size=320x240 fast=20 "},
        {"0", " ticks=30 frames=30 size=320x240 fast=1 "},
    };
    for (const auto& [fast, expected] : cases) {
        const auto run = runChild(
            VIVO_RUNNER, {"--game", game, "--frames", "30", "--fast", fast, "--unthrottled"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(lastLine(run.out).find(expected), std::string::npos)
            << fast << ": " << lastLine(run.out);
    }
}

TEST_F(DemoGameRun, ASaveShowsAsOneEventBeforeTheStatus) {
    const auto run = runChild(VIVO_RUNNER, {"--game", game, "--saves", saves.path(), "--frames",
                                            "120", "--press", "x@30-32"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = linesOf(run.out);
    // One event and one status: a press that spans several refreshes must make a single save. The
    // assertion also guards the two index reads below.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    const auto event = nlohmann::json::parse(lines[0]);
    // Four of the seven members are checked by name below; the count catches one that is added or
    // lost.
    EXPECT_EQ(event.size(), 7u) << lines[0];
    EXPECT_EQ(event["type"], "save_event_libretro");
    EXPECT_EQ(event["slot"], "Save01.lsd");
    EXPECT_EQ(event["path"], saves.join("Save01.lsd"));
    EXPECT_TRUE(event["size"].is_number());
    EXPECT_TRUE(lines[1].starts_with("running=1 ")) << lines[1];
    EXPECT_TRUE(std::filesystem::exists(saves.join("Save01.lsd")));
}

TEST_F(DemoGameRun, SavesMadeJustBeforeTheEndAreReportedBeforeTheStatus) {
    // The scan a save asks for is due 120 ms later, after the last refresh.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> slots;
    } cases[] = {
        {{"--unthrottled", "--frames", "120", "--press", "x@30-32", "--press", "x@60-62"},
         {"Save01.lsd", "Save02.lsd"}},
        {{"--frames", "120", "--press", "x@118-120"}, {"Save01.lsd"}},
    };
    // At 60 refreshes a second, a press at 118 leaves about 33 ms until refresh 120, far less than
    // the scan's delay, so the runner has to wait for the scan before it prints the status. In the
    // unthrottled case the refreshes can all pass before the scan is due.
    for (const auto& c : cases) {
        // A fresh folder for each case, as a save left by the one before could change which slots
        // are used and reported.
        const TempDir caseSaves;
        std::vector<std::string> args = {"--game", game, "--saves", caseSaves.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = runChild(VIVO_RUNNER, args);
        const auto shown = testing::PrintToString(c.args);
        ASSERT_EQ(run.exitCode, 0) << shown << "\n" << run.err;
        const auto lines = linesOf(run.out);
        // One line for each save and one for the status; a save reported twice or a stray line
        // fails here.
        ASSERT_EQ(lines.size(), c.slots.size() + 1) << shown << "\n" << run.out;
        auto slots = savedSlots(lines);
        std::sort(slots.begin(), slots.end()); // one scan reports in no set order
        EXPECT_EQ(slots, c.slots) << shown;
        EXPECT_TRUE(lines.back().starts_with("running=1 loaded=1 ")) << lines.back();
    }
}

TEST_F(DemoGameRun, WhenTheCoreEndsTheRunTheRunnerReportsAtOnceAndExitsWith0) {
    // SELECT with START quits the demo at refresh 10; the run would otherwise
    // last hours, or its time budget would wrap around.
    for (const std::string frames : {"1000000", "9223372036854775807"}) {
        // The save at refresh 5 comes about 83 ms before the quit at 10, at 60 refreshes a second,
        // so its scan is still due when the core ends and must not be lost.
        const TempDir caseSaves;
        const auto run =
            runChild(VIVO_RUNNER,
                     {"--game", game, "--saves", caseSaves.path(), "--frames", frames, "--press",
                      "select@10-12", "--press", "start@10-12", "--press", "x@5-7"},
                     2min);
        // A million refreshes at 60 a second take over four and a half hours, so reaching the
        // two-minute limit means the runner went on after the core had quit. The larger count is
        // the highest signed 64-bit number.
        ASSERT_FALSE(run.timedOut) << frames;
        EXPECT_EQ(run.exitCode, 0) << frames << "\n" << run.err;
        const auto lines = linesOf(run.out);
        EXPECT_EQ(savedSlots(lines), std::vector<std::string>{"Save01.lsd"}) << run.out;
        const auto status = lastLine(run.out);
        EXPECT_TRUE(status.starts_with("running=0 loaded=1 ")) << status;
        // The run in which the core quits counts as a frame but not as a tick, hence 9 beside 10.
        EXPECT_NE(status.find(" ticks=9 frames=10 "), std::string::npos) << status;
        EXPECT_TRUE(status.ends_with(" err=core-exited")) << status;
    }
}

TEST_F(DemoGameRun, AStopSignalEndsTheRunCleanlyAndExitsWith128PlusTheSignal) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const TempDir caseSaves;
        vivo::test::ChildProcess child(VIVO_RUNNER, {"--game", game, "--saves", caseSaves.path(),
                                                     "--frames", "1000000", "--press", "x@5-7"});
        // The save's event shows the run is under way.
        ASSERT_TRUE(child.waitForOutput(
            [](const std::string& out) { return out.find('\n') != std::string::npos; }, 2min))
            << signal;
        // The status is printed last, so the newline waited for above ends the save's event.
        child.signal(signal);
        const auto run = child.finish(2min);
        ASSERT_FALSE(run.timedOut) << signal;
        // SIGINT gives 130 and SIGTERM 143. The status line checked below shows that the runner
        // handled the signal and finished its work instead of being killed by it.
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
        const auto lines = linesOf(run.out);
        EXPECT_EQ(savedSlots(lines), std::vector<std::string>{"Save01.lsd"}) << run.out;
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().starts_with("running=1 loaded=1 ")) << lines.back();
        // A stop by signal is no error, so the last field stays empty, unlike core-exited when the
        // core itself quits.
        EXPECT_TRUE(lines.back().ends_with(" err=")) << lines.back();
    }
}

TEST(Runner, ACoreThatNeverReturnsIsNamedAndEndsTheProcessWith3) {
    TempDir game;
    // Gives the start a content file, so that it gets as far as retro_load_game, where the first
    // core hangs.
    game.write("RPG_RT.ldb", "database");
    const struct {
        const char* core;
        const char* call;
    } cases[] = {
        {"libvivo_testcore_stuck_in_load.so", "retro_load_game"},
        {"libvivo_testcore_stuck_in_run.so", "retro_run"},
    };
    for (const auto& c : cases) {
        const auto run =
            runChild(VIVO_RUNNER,
                     {"--game", game.path(), "--core", vivo::test::testCorePath(c.core), "--frames",
                      "60", "--watchdog", "1"},
                     2min);
        // The watchdog is set to 1 s, so a child still alive after two minutes was not ended by
        // it.
        ASSERT_FALSE(run.timedOut) << c.core;
        EXPECT_EQ(run.exitCode, 3) << c.core << "\n" << run.err;
        EXPECT_NE(
            run.err.find(std::string("the core has not returned from ") + c.call + " for 1 s"),
            std::string::npos)
            << run.err;
        // No status is printed when the process ends this way; the message on stderr is all the
        // user gets.
        EXPECT_EQ(run.out, "") << c.core;
    }
}

// Without a sound device the player gets one plain line instead of the audio
// library's own noise, the status keeps its error, and the game plays on.
// The ALSA configuration names a card no machine has.
TEST(Runner, WithoutASoundDeviceOnePlainLineSaysTheGamePlaysSilently) {
    TempDir work;
    // The exclamation mark makes ALSA replace an existing default device instead of merging with
    // it.
    const auto config =
        work.write("asound.conf", "pcm.!default { type hw card \"vivo_no_card\" }\n");
    // SDL_AUDIODRIVER holds SDL to ALSA, so it cannot turn to another driver that works and hide
    // the failure. The example game is played in place, with its saves sent to the temporary
    // folder.
    const auto run = runChild(VIVO_RUNNER,
                              {"--game", std::string(VIVO_EXAMPLES_DIR) + "/demo-game", "--saves",
                               work.join("saves"), "--frames", "30", "--unthrottled"},
                              std::chrono::minutes(2),
                              {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", config}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string line =
        "[VivoZizEzererev][iOS] no audio device found, so the game plays silently (";
    const auto first = run.err.find(line);
    EXPECT_NE(first, std::string::npos) << run.err;
    // Searches on from just past the first match, so a repeated line fails. If there was no first
    // match, npos + 1 wraps to 0 and this search finds nothing either.
    EXPECT_EQ(run.err.find(line, first + 1), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
    const auto status = lastLine(run.out);
    EXPECT_NE(status.find(" ticks=30 frames=30 "), std::string::npos) << status;
    // The match stops at the colon because the reason after it comes from the audio system and may
    // differ between machines.
    EXPECT_NE(status.find(" err=audio-queue-new:"), std::string::npos) << status;
}

} // namespace
