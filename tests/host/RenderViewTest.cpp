#include "host/AspectFit.h"
#include "host/VivoZizEzererevRenderView.h"

#include <gtest/gtest.h>

namespace {

using vivo::aspectFitRect;
using vivo::nearestSourcePixel;

TEST(AspectFit, PicturesAreScaledToFitAndCentred) {
    struct Case {
        double pictureW, pictureH, viewW, viewH;
        double x, y, w, h;
    } cases[] = {
        {320, 240, 640, 640, 0, 80, 640, 480},   // bands above and below
        {320, 240, 1000, 480, 180, 0, 640, 480}, // bands left and right
        {320, 240, 320, 240, 0, 0, 320, 240},    // exact
        {320, 240, 160, 120, 0, 0, 160, 120},    // scaled down
        {320, 240, 0, 480, 0, 0, 0, 0},          // empty view
    };
    for (const auto& c : cases) {
        const auto placed = aspectFitRect(c.pictureW, c.pictureH, c.viewW, c.viewH);
        EXPECT_DOUBLE_EQ(placed.x, c.x) << c.viewW << "x" << c.viewH;
        EXPECT_DOUBLE_EQ(placed.y, c.y) << c.viewW << "x" << c.viewH;
        EXPECT_DOUBLE_EQ(placed.width, c.w) << c.viewW << "x" << c.viewH;
        EXPECT_DOUBLE_EQ(placed.height, c.h) << c.viewW << "x" << c.viewH;
    }
}

TEST(AspectFit, NearestNeighbourMakesEachGamePixelASharpSquare) {
    // 320 wide shown 640 wide: view columns 0,1 -> pixel 0; 2,3 -> pixel 1.
    const std::pair<double, uint64_t> cases[] = {{0.5, 0}, {1.5, 0},     {2.5, 1},
                                                 {3.5, 1}, {639.5, 319}, {640.0, 319}};
    for (const auto& [offset, pixel] : cases) {
        EXPECT_EQ(nearestSourcePixel(offset, 640, 320), pixel) << offset;
    }
}

TEST(RenderView, BlackUntilAFrameAndKeepsItsPictureOnEmptyOrUnreadableFrames) {
    vivo::VivoZizEzererevRenderView view;
    EXPECT_EQ(view.picture(), nullptr);

    const std::vector<uint8_t> frame = {0x56, 0x34, 0x12, 0x00};
    view.presentFrameData(frame, 1, 1, 1, 4);
    const auto shown = view.picture();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pixels, (vivo::PixelBytes{0x12, 0x34, 0x56, 0xFF}));

    view.presentFrameData(frame, 0, 1, 1, 4);
    view.presentFrameData(frame, 1, 0, 1, 4);
    view.presentFrameData({}, 1, 1, 1, 4);
    view.presentFrameData(frame, 2, 1, 1, 4); // two 32-bit pixels in a 4-byte frame
    view.presentFrameData(frame, 1, 2, 1, 4); // a second row past the frame's bytes
    EXPECT_EQ(view.picture(), shown);

    // Every presentation makes a new picture; the old one stays intact.
    view.presentFrameData(frame, 1, 1, 1, 4);
    EXPECT_NE(view.picture(), shown);
    EXPECT_EQ(shown->pixels[0], 0x12);
}

} // namespace
