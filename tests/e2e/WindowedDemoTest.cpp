// The demo app with the demo core played as a player plays it: in a window
// of a real X server, keys typed through XTEST.
#include "support/FileBytes.h"
#include "support/WindowedApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using vivo::test::WindowedApp;

// The demo core saves where it is told, which the demo app names as the game
// folder: the save reaches the script and its backup is the save's bytes.
// SELECT with START (Backspace with F1) quits the game, and the app with it.
TEST(WindowedDemo, ASaveTypedByThePlayerIsBackedUpAndQuittingTheGameEndsTheApp) {
    WindowedApp app(std::string(VIVO_APP_DIR) + "/Frameworks/LibretroCore.framework/LibretroCore",
                    "Demo Under Test");
    ASSERT_TRUE(app.start({}));
    EXPECT_EQ(app.windowTitle(), "Demo Under Test");
    const std::string game = app.documents() + "/games/demo-game";
    ASSERT_TRUE(app.waitForLog("[log] playing " + game + ", saves in " + game));
    // The game runs once its scene shows: keys typed before would be lost.
    ASSERT_TRUE(app.waitForPicture([](const vivo::test::XPicture& shown) {
        return std::any_of(shown.pixels.begin(), shown.pixels.end(),
                           [](uint32_t pixel) { return pixel != 0; });
    }));

    app.press({"s"});
    ASSERT_TRUE(app.waitForLog("backup: Save01.lsd version 1 ("));
    EXPECT_EQ(vivo::test::readFileBytes(app.documents() + "/backups/demo-game/Save01.lsd/1.lsd"),
              vivo::test::readFileBytes(game + "/Save01.lsd"));

    app.press({"F1", "BackSpace"});
    const auto result = app.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("[log] the game has ended"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("[log] save save_event_libretro: slot Save01.lsd"), std::string::npos)
        << result.err;
}

} // namespace
