/*
 * Checks the pixels a DesktopWindow shows for its mounted views, and how often it uploads and
 * presents to get there. The tests hand pictures to views, mount them at frames, and read the
 * result back as a PNG. captured() goes through the window's own capture, while shownNow reads the
 * renderer directly, so that it can tell what showChanges alone has drawn. Rows are mostly
 * compared as runs of equal colour.
 */
#include "WindowFixture.h"
#include "app/window/RendererCapture.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using vivo::ViewFrame;
using vivo::VivoZizEzererevRenderView;
using vivo::WindowSize;
using vivo::test::ColourRun;
using vivo::test::kBlack;
using vivo::test::pixelAt;
using vivo::test::Rgb;
using vivo::test::rowRuns;

using WindowDrawing = vivo::test::WindowFixture;

// Every pixel of the pattern differs from every other and from black.
Rgb pattern(uint32_t x, uint32_t y) {
    // Red and green hold the low eight bits of x and y, and blue holds the bits above them, so
    // colours stay distinct for x below 1024 and y below 4096. For example x 300, y 200 gives 44,
    // 200 and 0x50. The 0x40 keeps blue above zero, so no pixel is black.
    return {uint8_t(x & 0xff), uint8_t(y & 0xff), uint8_t(0x40 | (x >> 8) << 4 | (y >> 8))};
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

TEST_F(WindowDrawing, GamePictureIsLetterboxedWithSharpPixels) {
    auto window = open({640, 640});
    ASSERT_NE(window, nullptr);
    auto view = std::make_shared<VivoZizEzererevRenderView>();
    vivo::test::presentFrame(*view, 320, 240, pattern);
    window->mount(view, {0, 0, 640, 640});

    const auto shot = captured(*window);
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 640u);
    for (uint32_t y = 0; y < 640; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const bool inBand = y < 80 || y >= 560;
            // The 320x240 picture doubles to 640x480, which leaves 80 black rows above and below.
            // Pixel 101,85 must therefore show picture pixel 50,2. For rows above 80 the unsigned
            // y - 80 would wrap, but the band test comes first and the pattern is not asked for
            // there.
            const Rgb expected = inBand ? kBlack : pattern(x / 2, (y - 80) / 2);
            const Rgb seen = pixelAt(shot, x, y);
            if (!(seen == expected)) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << seen << ", not "
                              << expected;
                // Stops at the first wrong pixel, as a picture that is off by one would otherwise
                // report hundreds of thousands.
                return;
            }
        }
    }
}

TEST_F(WindowDrawing, ViewsAreDrawnInMountOrderAtTheirFrames) {
    auto window = open({200, 100});
    ASSERT_NE(window, nullptr);
    auto red = std::make_shared<VivoZizEzererevRenderView>();
    auto green = std::make_shared<VivoZizEzererevRenderView>();
    vivo::test::presentColour(*red, 1, 1, kRed);
    vivo::test::presentColour(*green, 1, 1, kGreen);
    const auto redId = window->mount(red, {0, 0, 100, 100});
    const auto greenId = window->mount(green, {50, 0, 100, 100});
    EXPECT_EQ(redId, 1u);
    EXPECT_EQ(greenId, 2u);

    // Lives outside the steps because one step mounts the tall view and the next one unmounts it.
    uint64_t tallId = 0;
    // The steps build on each other: each changes the window as the step before left it, so their
    // order matters. The runs in a row add up to the window's 200 pixels.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<ColourRun> row;
    } steps[] = {
        {"the later view on top", [] {}, {{kRed, 50}, {kGreen, 100}, {kBlack, 50}}},
        {"moved apart",
         [&] {
             window->setFrame(greenId, {100, 0, 100, 100});
         },
         {{kRed, 100}, {kGreen, 100}}},
        {"an unknown id changes nothing",
         [&] {
             // No mount in this test has answered 99, so neither call may touch the two views.
             window->setFrame(99, {0, 0, 10, 10});
             window->unmount(99);
         },
         {{kRed, 100}, {kGreen, 100}}},
        {"a view without a picture is black, above the one beneath",
         [&] {
             window->mount(std::make_shared<VivoZizEzererevRenderView>(), {0, 0, 50, 100});
         },
         {{kBlack, 50}, {kRed, 50}, {kGreen, 100}}},
        {"unmounted", [&] { window->unmount(greenId); }, {{kBlack, 50}, {kRed, 50}, {kBlack, 100}}},
        {"the bands beside a tall picture cover the views beneath",
         [&] {
             auto tall = std::make_shared<VivoZizEzererevRenderView>();
             vivo::test::presentColour(*tall, 1, 2, kBlue);
             // The 1:2 picture becomes 50x100 in the middle of the frame, from pixel 75 to 125,
             // with a black band of 75 on either side.
             tallId = window->mount(tall, {0, 0, 200, 100});
         },
         {{kBlack, 75}, {kBlue, 50}, {kBlack, 75}}},
        {"and so do the bands above and below a wide one",
         [&] {
             window->unmount(tallId);
             auto wide = std::make_shared<VivoZizEzererevRenderView>();
             vivo::test::presentColour(*wide, 4, 1, kBlue);
             // The 4:1 picture becomes 200x50 and covers rows 25 to 74, so rows 0 and 99 both lie
             // in its bands and must be black over the red view.
             window->mount(wide, {0, 0, 200, 100});
         },
         {{kBlack, 200}}},
    };
    for (const auto& step : steps) {
        step.change();
        const auto shot = captured(*window);
        ASSERT_EQ(shot.width, 200u) << step.what;
        EXPECT_EQ(rowRuns(shot, 0), step.row) << step.what;
        EXPECT_EQ(rowRuns(shot, 99), step.row) << step.what;
    }
}

TEST_F(WindowDrawing, FramesAtFractionalPointsCoverTheNearestWholePixels) {
    auto window = open({30, 10});
    ASSERT_NE(window, nullptr);
    auto view = std::make_shared<VivoZizEzererevRenderView>();
    vivo::test::presentFrame(*view, 2, 1, [](uint32_t x, uint32_t) { return x ? kGreen : kBlue; });
    // The 2:1 picture lands 10.4 x 5.2 at (9.7, 2.4): pixels 10..19 of rows 2..7.
    window->mount(view, {9.7, 0, 10.4, 10});
    const auto shot = captured(*window);
    const std::vector<ColourRun> outside{{kBlack, 30}};
    // The picture's edges go to the nearest pixel one by one: 9.7 to 10 and 20.1 to 20 across, 2.4
    // to 2 and 7.6 to 8 down. That makes it 10 wide and 6 high, with five pixels for each of its
    // two colours.
    const std::vector<ColourRun> inside{{kBlack, 10}, {kBlue, 5}, {kGreen, 5}, {kBlack, 10}};
    EXPECT_EQ(rowRuns(shot, 1), outside);
    EXPECT_EQ(rowRuns(shot, 2), inside);
    EXPECT_EQ(rowRuns(shot, 7), inside);
    EXPECT_EQ(rowRuns(shot, 8), outside);
}

TEST_F(WindowDrawing, APictureIsCopiedToTheRendererOnlyWhenItIsNew) {
    auto window = open({64, 48});
    ASSERT_NE(window, nullptr);
    auto view = std::make_shared<VivoZizEzererevRenderView>();
    window->mount(view, {0, 0, 64, 48});
    window->redraw();
    EXPECT_EQ(window->uploads(), 0u) << "a view without a picture has nothing to copy";

    vivo::test::presentColour(*view, 4, 3, kRed);
    window->redraw();
    // Nothing new was handed over since the redraw before, so this one must draw from the copy
    // already made.
    window->redraw();
    EXPECT_EQ(window->uploads(), 1u);

    // A new picture of another size shows whole, in its own colours.
    vivo::test::presentFrame(*view, 2, 1, [](uint32_t x, uint32_t) { return x ? kGreen : kBlue; });
    const auto shot = captured(*window);
    EXPECT_EQ(window->uploads(), 2u);
    // The 2:1 picture fills the width at 64x32 and covers rows 8 to 39, so row 30 crosses it and
    // row 0 lies in the band above.
    EXPECT_EQ(rowRuns(shot, 30), (std::vector<ColourRun>{{kBlue, 32}, {kGreen, 32}}));
    EXPECT_EQ(rowRuns(shot, 0), (std::vector<ColourRun>{{kBlack, 64}}));
}

TEST_F(WindowDrawing, APictureTheRendererCannotTakeLeavesThePreviousOneShowing) {
    auto window = open({64, 48});
    ASSERT_NE(window, nullptr);
    auto view = std::make_shared<VivoZizEzererevRenderView>();
    window->mount(view, {0, 0, 64, 48});
    // A 4:3 picture fills the 64x48 window without bands, so a whole row of red later proves that
    // it is still there.
    vivo::test::presentColour(*view, 4, 3, kRed);
    window->redraw();

    // Wider than the renderer can address: refused before a pixel is read.
    auto tooWide = std::make_shared<vivo::RgbaImage>();
    // Only the dimensions are set and no pixels are supplied, so the width has to be checked
    // before the data is touched.
    tooWide->width = uint64_t(1) << 31;
    tooWide->height = 1;
    view->showPicture(tooWide);
    const auto shot = captured(*window);
    // The refused picture does not count as an upload.
    EXPECT_EQ(window->uploads(), 1u);
    EXPECT_EQ(rowRuns(shot, 24), (std::vector<ColourRun>{{kRed, 64}}));
}

// What the renderer holds now, read without drawing anything first.
vivo::test::PngPicture shownNow(vivo::DesktopWindow& window, const std::string& path) {
    // SDL finds the renderer from the window's id. It still belongs to the window and must not be
    // destroyed here.
    SDL_Renderer* renderer = SDL_GetRenderer(SDL_GetWindowFromID(window.sdlWindowId()));
    // The steps reuse one path, so the old file is cut to nothing first and no tail of a longer
    // PNG remains.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path;
    // An empty text means success. The checks here are not fatal ones because gtest allows those
    // only in functions that return nothing.
    EXPECT_EQ(vivo::captureRenderer(renderer, fd), "");
    ::close(fd);
    return vivo::test::readPngAsRgba(path);
}

// Between changes of views only new pictures are drawn: what lies above a new
// picture, bands included, must still end up on top, and nothing changed
// draws nothing.
TEST_F(WindowDrawing, ShowingChangesDrawsNewPicturesAndWhatLiesAboveThem) {
    auto window = open({200, 100});
    ASSERT_NE(window, nullptr);
    auto below = std::make_shared<VivoZizEzererevRenderView>();
    auto above = std::make_shared<VivoZizEzererevRenderView>();
    vivo::test::presentColour(*below, 1, 1, kRed);
    vivo::test::presentColour(*above, 1, 1, kGreen);
    window->mount(below, {0, 0, 100, 100});
    window->mount(above, {50, 0, 100, 100});
    // Brings both views to the screen first, so that the step where nothing changed really starts
    // with nothing left to draw.
    window->showChanges();

    constexpr Rgb kYellow{255, 255, 0};
    // A step says whether showChanges must present and what the rows must then show. The yellow
    // 1:2 picture lands 50 wide at 75 within the frame from 50 to 150. Its left band covers 25
    // pixels of blue, and its right band joins the 50 pixels of empty window into 75 black ones.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool presents;
        std::vector<ColourRun> row;
    } steps[] = {
        {"nothing changed", [] {}, false, {{kRed, 50}, {kGreen, 100}, {kBlack, 50}}},
        {"a new picture beneath another view",
         [&] { vivo::test::presentColour(*below, 1, 1, kBlue); },
         true,
         {{kBlue, 50}, {kGreen, 100}, {kBlack, 50}}},
        {"a picture of another shape above: its bands cover the one beneath",
         [&] { vivo::test::presentColour(*above, 1, 2, kYellow); },
         true,
         {{kBlue, 50}, {kBlack, 25}, {kYellow, 50}, {kBlack, 75}}},
        {"the same picture again",
         [] {},
         false,
         {{kBlue, 50}, {kBlack, 25}, {kYellow, 50}, {kBlack, 75}}},
    };
    for (const auto& step : steps) {
        step.change();
        // Read after the change, so only what showChanges presents is counted.
        const auto presents = window->presents();
        window->showChanges();
        EXPECT_EQ(window->presents(), presents + (step.presents ? 1 : 0)) << step.what;
        const auto shot = shownNow(*window, dir.join("shown.png"));
        EXPECT_EQ(rowRuns(shot, 0), step.row) << step.what;
        EXPECT_EQ(rowRuns(shot, 99), step.row) << step.what;
    }
    // The last step was reached by drawing changes only, and a full drawing has to agree with it.
    EXPECT_EQ(rowRuns(captured(*window), 50), steps[std::size(steps) - 1].row)
        << "drawing it all anew shows the same";
}

TEST_F(WindowDrawing, CaptureIsAtTheWindowsSizeAfterAResize) {
    auto window = open({64, 48});
    ASSERT_NE(window, nullptr);
    auto view = std::make_shared<VivoZizEzererevRenderView>();
    vivo::test::presentColour(*view, 1, 1, kGreen);
    window->mount(view, {0, 0, 10, 10});

    window->setSize({120, 30});
    EXPECT_EQ(window->size(), (WindowSize{120, 30}));
    const auto shot = captured(*window);
    ASSERT_EQ(shot.width, 120u);
    ASSERT_EQ(shot.height, 30u);
    // The view keeps its frame of 10 points when the window grows, and the added width is black.
    EXPECT_EQ(rowRuns(shot, 5), (std::vector<ColourRun>{{kGreen, 10}, {kBlack, 110}}));

    // A side below one is raised to one, here both the 0 and the -4.
    window->setSize({0, -4});
    EXPECT_EQ(window->size(), (WindowSize{1, 1}));
}

TEST_F(WindowDrawing, CaptureToAPlaceThatCannotBeWrittenSaysWhy) {
    auto window = open({16, 16});
    ASSERT_NE(window, nullptr);
    // The folders on the way do not exist, and capture answers with a reason instead of the empty
    // text that means success.
    EXPECT_NE(window->capture(dir.join("no/such/folder/capture.png")), "");
}

TEST_F(WindowDrawing, AWindowThatCannotBeOpenedGivesSdlsReason) {
    std::string error;
    EXPECT_EQ(vivo::DesktopWindow::create("too large", {1 << 20, 1 << 20}, &error), nullptr);
    // Only one word is looked for, so the rest of the reason may differ from driver to driver.
    EXPECT_NE(error.find("cannot"), std::string::npos) << error;
}

} // namespace
