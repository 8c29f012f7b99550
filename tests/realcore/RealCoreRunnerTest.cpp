// The real interpreter core on TestGame-2000 through the headless runner:
// the frames it is stepped with are the game's own clock, so a player's
// key presses land on exact frames.
#include "RealCoreFixture.h"
#include "support/PngFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace vivo::test {
namespace {

using RealCoreRunner = RealCore;

std::vector<nlohmann::json> saveEventsIn(const std::string& out) {
    std::vector<nlohmann::json> events;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("{")) {
            events.push_back(nlohmann::json::parse(line));
        }
    }
    return events;
}

// How many colours a picture shows: a black or blank screen shows one.
size_t coloursOf(const PngPicture& picture) {
    std::set<uint32_t> colours;
    for (size_t at = 0; at + 3 < picture.pixels.size(); at += 4) {
        colours.insert(uint32_t(picture.pixels[at]) << 16 | uint32_t(picture.pixels[at + 1]) << 8 |
                       picture.pixels[at + 2]);
    }
    return colours.size();
}

// The title screen, stepped at the display's 60 Hz: one core run a refresh,
// the core's own 60 frames a second, a picture with the title's colours.
TEST_F(RealCoreRunner, TheTitleShowsAtSixtyTicksASecond) {
    const std::string screenshot = folder.join("title.png");
    const auto run = runChild(VIVO_RUNNER,
                              {"--game", gamePath, "--saves", gamePath, "--core", corePath,
                               "--frames", "240", "--screenshot", screenshot},
                              std::chrono::minutes(2), {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string status = lastLine(run.out);
    EXPECT_NE(status.find("running=1 loaded=1 window=1 core=EasyRPG Player "), std::string::npos)
        << status;
    EXPECT_NE(status.find(" ticks=240 frames=240 size=320x240 "), std::string::npos) << status;
    EXPECT_NE(status.find(" fps=60.0 "), std::string::npos) << status;
    EXPECT_TRUE(status.ends_with(" err=")) << status;
    const auto picture = readPngAsRgba(screenshot);
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    EXPECT_GT(coloursOf(picture), 16u) << "not the title screen";
}

// A game folder that is not there: "start" rejects, the runner stops and ends
// as after any failed start, by its own exit status and not by a signal from
// a core called before it was initialised.
TEST_F(RealCoreRunner, AMissingGameFolderIsAFailedStartAndNoCrash) {
    const auto run = runChild(VIVO_RUNNER,
                              {"--game", folder.join("absent"), "--saves", folder.join("saves"),
                               "--core", corePath, "--frames", "60"},
                              std::chrono::minutes(2), {{"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("E_LIBRETRO_START: Cartella gioco non trovata su iOS."),
              std::string::npos)
        << run.err;
    const std::string status = lastLine(run.out);
    EXPECT_TRUE(status.starts_with("running=0 loaded=0 ")) << status;
    EXPECT_TRUE(status.ends_with(" err=game-path-missing")) << status;
}

// TestGame-2003 takes its title picture from the RTP of the app folder the
// runner sits in, as it does in the app.
TEST_F(RealCoreRunner, AnRtpGameShowsTheShippedRtpsTitlePicture) {
    const std::string rtp = std::string(VIVO_APP_DIR) + "/Resources/rtp";
    ASSERT_TRUE(std::filesystem::is_directory(rtp)) << "the build shipped no RTP";
    const std::string game = unpackTestGame("TestGame-2003");
    ASSERT_FALSE(game.empty());
    const std::string screenshot = folder.join("title.png");
    const auto run =
        runChild(VIVO_RUNNER,
                 {"--game", game, "--saves", game, "--core", corePath, "--frames", "240",
                  "--unthrottled", "--screenshot", screenshot},
                 std::chrono::minutes(2), {{"SDL_AUDIODRIVER", "dummy"}, {"RPG_RTP_PATH", ""}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto shown = readPngAsRgba(screenshot);
    const auto title = readPngAsRgba(rtp + "/Title/Title1.png");
    ASSERT_EQ(shown.pixels.size(), title.pixels.size());
    // Pixel by pixel, but for the title's command window.
    size_t same = 0;
    for (size_t at = 0; at + 3 < shown.pixels.size(); at += 4) {
        same += std::equal(&shown.pixels[at], &shown.pixels[at + 3], &title.pixels[at]);
    }
    EXPECT_GT(same, shown.pixels.size() / 4 * 6 / 10) << "not the RTP's title picture";
}

// New game, the menu, "Save", slot 1: one save event, for the file the game
// wrote beside itself, with its real size.
TEST_F(RealCoreRunner, ANewGameSavedInSlotOneIsOneSaveEvent) {
    const auto run = runChild(VIVO_RUNNER,
                              {"--game", gamePath, "--saves", gamePath, "--core", corePath,
                               "--frames", "600", "--unthrottled",
                               // clang-format off
                               "--press", "a@150-154",    // New Game
                               "--press", "y@300-304",    // the menu
                               "--press", "down@330-333",
                               "--press", "down@350-353",
                               "--press", "down@370-373", // "Save"
                               "--press", "a@400-404",
                               "--press", "a@450-454",    // slot 1
                               // clang-format on
                               "--watchdog", "60"},
                              std::chrono::minutes(2), {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto events = saveEventsIn(run.out);
    ASSERT_EQ(events.size(), 1u) << run.out << run.err;
    const std::string save = gamePath + "/Save01.lsd";
    struct stat written {};
    ASSERT_EQ(::stat(save.c_str(), &written), 0);
    EXPECT_EQ(events[0]["slot"], "Save01.lsd");
    EXPECT_EQ(events[0]["path"], save);
    EXPECT_EQ(events[0]["size"], written.st_size);
    EXPECT_GT(written.st_size, 0);
}

} // namespace
} // namespace vivo::test
