#include "WindowFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Opens a window in this (fresh) process, draws a picture, captures it and
// ends the process: 0 when the capture shows the picture on the driver
// `expectedDriver`, else 1 with the reason on stderr.
[[noreturn]] void drawAndCaptureThenExit(const char* expectedDriver, const std::string& path) {
    const auto failWith = [](const std::string& reason) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        std::_Exit(1);
    };
    std::string error;
    auto window = vivo::DesktopWindow::create("headless", {8, 4}, &error);
    if (!window) {
        failWith(error);
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string(driver) != expectedDriver) {
        failWith(std::string("driver ") + (driver ? driver : "none"));
    }
    auto view = std::make_shared<vivo::VivoZizEzererevRenderView>();
    vivo::test::presentColour(*view, 2, 1, {10, 200, 30});
    window->mount(view, {0, 0, 8, 4});
    if (const auto failed = window->capture(path); !failed.empty()) {
        failWith(failed);
    }
    const auto shot = vivo::test::readPngAsRgba(path);
    if (shot.width != 8 || shot.height != 4 ||
        !(vivo::test::pixelAt(shot, 7, 3) == vivo::test::Rgb{10, 200, 30})) {
        failWith("the capture does not show the picture");
    }
    std::_Exit(0);
}

// Each case starts a new process: SDL keeps the first video driver it starts.
TEST(HeadlessDriver, AWindowDrawsAndCapturesWithoutADisplay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::optional<const char*> requested; // SDL_VIDEODRIVER; none leaves it unset
        const char* used;
    } cases[] = {
        {std::nullopt, "offscreen"},
        {"offscreen", "offscreen"},
        {"dummy", "dummy"},
    };
    vivo::test::TempDir dir;
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                ::unsetenv("DISPLAY");
                ::unsetenv("WAYLAND_DISPLAY");
                if (c.requested) {
                    ::setenv("SDL_VIDEODRIVER", *c.requested, 1);
                } else {
                    ::unsetenv("SDL_VIDEODRIVER");
                }
                drawAndCaptureThenExit(c.used, dir.join("capture.png"));
            },
            testing::ExitedWithCode(0), "")
            << (c.requested ? *c.requested : "(unset)");
    }
}

} // namespace
