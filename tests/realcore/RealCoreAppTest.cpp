// The demo app on the real interpreter core and TestGame-2000, played as a
// player plays it: in a window of a real X server, keys typed through XTEST,
// the window read back from the server.
#include "RealCoreFixture.h"
#include "support/FileBytes.h"
#include "support/PngFile.h"
#include "support/WindowedApp.h"

#include <csignal>

namespace vivo::test {
namespace {

// What the app's window must show, each pixel twice as wide and high: the
// title screen and the game's menu, as the runner shows them when stepped
// to the same point.
class RealCoreApp : public RealCore {
  protected:
    void SetUp() override {
        RealCore::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        title = screenshotAfter({"--frames", "240"});
        menu = screenshotAfter({"--frames", "400", "--press", "a@150-154", "--press", "y@300-304"});
    }

    PngPicture screenshotAfter(const std::vector<std::string>& steps) {
        const std::string screenshot = folder.join("screenshot.png");
        std::vector<std::string> arguments = {
            "--game",  gamePath, "--saves",       folder.join("runner-saves"),
            "--core",  corePath, "--unthrottled", "--screenshot",
            screenshot};
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        const auto run = runChild(VIVO_RUNNER, arguments, std::chrono::minutes(2),
                                  {{"SDL_AUDIODRIVER", "dummy"}});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        auto picture = readPngAsRgba(screenshot);
        EXPECT_EQ(picture.width, 320u);
        return picture;
    }

    // Whether `shown` holds `expected` at twice its size from (left, top),
    // but for a blinking cursor. Windows that are still opening differ by
    // more, and a scene ignores keys until they are open, so a near match
    // would let a key go unheard.
    static bool shows(const XPicture& shown, const PngPicture& expected, int left = 0,
                      int top = 0) {
        if (expected.width != 320 || shown.width < left + 640 || shown.height < top + 480) {
            return false;
        }
        size_t same = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t* rgba = &expected.pixels[(size_t(y) * 320 + size_t(x)) * 4];
                const uint32_t colour = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
                same += shown.at(left + 2 * x, top + 2 * y) == colour;
            }
        }
        return same >= 320 * 240 * 99 / 100;
    }
    bool showsTitle(const XPicture& shown, int left = 0, int top = 0) const {
        return shows(shown, title, left, top);
    }
    bool showsMenu(const XPicture& shown) const { return shows(shown, menu); }

    PngPicture title;
    PngPicture menu;
};

// A save made with the keys a player finds: Z confirms, X opens the menu.
// The game writes it beside itself, the demo app hears of it and keeps a
// backup with the same bytes.
TEST_F(RealCoreApp, APlayersSaveReachesTheScriptAndItsBackupIsTheSameBytes) {
    WindowedApp app(corePath, "RPG Player Under Test");
    ASSERT_TRUE(app.start({gamePath}));
    EXPECT_EQ(app.windowTitle(), "RPG Player Under Test");
    ASSERT_TRUE(app.waitForScriptOutput("playing " + gamePath + ", saves in " + gamePath));
    ASSERT_TRUE(app.waitForPicture([&](const XPicture& shown) { return showsTitle(shown); }))
        << "no title screen";

    // Z starts a new game; on a fast machine the first press may still come
    // before the title takes keys.
    bool leftTitle = false;
    for (int attempt = 0; attempt < 10 && !leftTitle; ++attempt) {
        app.press({"z"});
        leftTitle = app.waitForPicture([&](const XPicture& shown) { return !showsTitle(shown); },
                                       std::chrono::seconds(2));
    }
    ASSERT_TRUE(leftTitle) << "no new game";
    // X opens the menu once the map has faded in; until then it does nothing.
    bool inMenu = false;
    for (int attempt = 0; attempt < 20 && !inMenu; ++attempt) {
        app.press({"x"});
        inMenu = app.waitForPicture([&](const XPicture& shown) { return showsMenu(shown); },
                                    std::chrono::seconds(2));
    }
    ASSERT_TRUE(inMenu) << "no menu";
    for (int step = 0; step < 3; ++step) {
        app.press({"Down"});
    }
    app.press({"Return"}); // "Save"
    ASSERT_TRUE(app.waitForPicture([&](const XPicture& shown) { return !showsMenu(shown); }))
        << "no save screen";
    // Space confirms slot 1 once the save screen takes keys.
    bool saved = false;
    for (int attempt = 0; attempt < 10 && !saved; ++attempt) {
        app.press({"space"});
        saved = app.waitForScriptOutput("backup: Save01.lsd version 1 (", std::chrono::seconds(3));
    }
    ASSERT_TRUE(saved) << "no backup of a save";
    const std::string save = gamePath + "/Save01.lsd";
    EXPECT_EQ(readFileBytes(app.documents() + "/backups/TestGame-2000/Save01.lsd/1.lsd"),
              readFileBytes(save));
    const auto result = app.terminate();
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    EXPECT_NE(result.out.find("save save_event_libretro: slot Save01.lsd, " +
                              std::to_string(readFileBytes(save).size()) + " bytes at " + save),
              std::string::npos)
        << result.err;
}

// The title screen fills the window's height with exact 2x pixels and black
// bands beside it; "End" on it ends the game, and the app with it, with 0.
TEST_F(RealCoreApp, TheTitleIsLetterboxedAndEndOnItEndsTheApp) {
    WindowedApp app(corePath, "RPG Player Under Test");
    ASSERT_TRUE(app.start({gamePath}));
    ASSERT_TRUE(app.waitForPicture([&](const XPicture& shown) { return showsTitle(shown); }))
        << "no title screen";
    app.resize(800, 480);
    const auto letterboxed = [&](const XPicture& shown) {
        if (shown.width != 800 || shown.height != 480 || !showsTitle(shown, 80, 0)) {
            return false;
        }
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 800; ++x) {
                const bool band = x < 80 || x >= 720;
                if (band ? shown.at(x, y) != 0 : shown.at(x, y) != shown.at(x & ~1, y & ~1)) {
                    return false;
                }
            }
        }
        return true;
    };
    EXPECT_TRUE(app.waitForPicture(letterboxed))
        << "the title is not shown at 2x between black bands in an 800x480 window";

    app.press({"Down"});
    app.press({"Down"}); // "End"
    app.press({"z"});
    const auto result = app.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("the game has ended"), std::string::npos) << result.err;
}

using RealCoreAppWithoutGame = RealCore;

// The app told to play a game folder that is not there: its script reports
// the failed start and exits, and the app ends with the script's status, the
// core's library closed without a call into it.
TEST_F(RealCoreAppWithoutGame, EndsWithTheScriptsStatusAndNoCrash) {
    WindowedApp app(corePath, "RPG Player Under Test");
    app.launch({folder.join("absent")});
    const auto result = app.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(
                  "the demo cannot play: E_LIBRETRO_START: Cartella gioco non trovata su iOS."),
              std::string::npos)
        << result.err;
}

} // namespace
} // namespace vivo::test
