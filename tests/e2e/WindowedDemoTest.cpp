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
    ASSERT_TRUE(app.waitForScriptOutput("playing " + game + ", saves in " + game));
    // The game runs once its scene shows: keys typed before would be lost.
    ASSERT_TRUE(app.waitForPicture([](const vivo::test::XPicture& shown) {
        return std::any_of(shown.pixels.begin(), shown.pixels.end(),
                           [](uint32_t pixel) { return pixel != 0; });
    }));

    app.press({"s"});
    ASSERT_TRUE(app.waitForScriptOutput("backup: Save01.lsd version 1 ("));
    EXPECT_EQ(vivo::test::readFileBytes(app.documents() + "/backups/demo-game/Save01.lsd/1.lsd"),
              vivo::test::readFileBytes(game + "/Save01.lsd"));

    app.press({"F1", "BackSpace"});
    const auto result = app.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("the game has ended"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("save save_event_libretro: slot Save01.lsd"), std::string::npos)
        << result.err;
}

// Without a GPU (as in this X server) the GL renderer rasterises on the
// processor, so the window draws with the software renderer unless told
// otherwise; either way the game shows letterboxed, bands redrawn on resize.
// Whatever the GL probe does (fails after its answer as under a leak checker,
// fails, misses its deadline), the player sees one window, never a second
// made in place of the first.
TEST(WindowedDemo, TheWindowDrawsWithTheRendererTheGraphicsCallFor) {
    constexpr const char* kByLlvmpipe =
        "[App] window drawn by SDL's software renderer: the GL renderer is llvmpipe";
    struct Case {
        const char* forced; // VIVO_RENDERER; none leaves it unset
        const char* probe;  // a stand-in probe's script; none keeps the app's own
        const char* log;
    } cases[] = {
        {nullptr, nullptr, kByLlvmpipe},
        {"software", nullptr,
         "[App] window drawn by SDL's software renderer: VIVO_RENDERER=software"},
        {"accelerated", nullptr,
         "[App] window drawn by the accelerated renderer: VIVO_RENDERER=accelerated"},
        {nullptr, "echo 'llvmpipe (stand-in)'; exit 23",
         "[App] window drawn by SDL's software renderer: the GL renderer is llvmpipe (stand-in)"},
        {nullptr, "exit 1", kByLlvmpipe},
        {nullptr, "exec sleep 60", kByLlvmpipe},
    };
    const auto black = [](const vivo::test::XPicture& shown, int x) {
        for (int y = 0; y < shown.height; ++y) {
            if (shown.at(x, y) != 0) {
                return false;
            }
        }
        return true;
    };
    for (const auto& c : cases) {
        const std::string label =
            std::string(c.forced ? c.forced : "chosen") + ", probe: " + (c.probe ? c.probe : "own");
        WindowedApp app(
            std::string(VIVO_APP_DIR) + "/Frameworks/LibretroCore.framework/LibretroCore", "Demo");
        if (c.probe) {
            app.useGlProbe(c.probe);
        }
        vivo::test::EnvironmentOverrides environment;
        if (c.forced) {
            environment.push_back({"VIVO_RENDERER", c.forced});
        }
        ASSERT_TRUE(app.start({}, environment)) << label;
        EXPECT_TRUE(app.waitForLog(c.log)) << label;
        // The 4:3 picture in 900x450 fills columns 150 to 749.
        app.resize(900, 450);
        EXPECT_TRUE(app.waitForPicture([&](const vivo::test::XPicture& shown) {
            return shown.width == 900 && shown.height == 450 && black(shown, 0) &&
                   black(shown, 148) && !black(shown, 151) && !black(shown, 450) &&
                   !black(shown, 748) && black(shown, 751) && black(shown, 899);
        })) << label;
        EXPECT_EQ(app.windowsMapped(), 1) << label;
        const auto result = app.terminate();
        EXPECT_EQ(result.exitCode, 128 + SIGTERM) << label << result.err;
    }
}

} // namespace
