/*
 * Writes small RGBA images and reads one back; the writer returns an empty string on success and
 * some other text on failure.
 */
#include "platform/image/PngWriter.h"
#include "support/PngFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(PngWriter, WritesRgbaThatReadsBackTheSame) {
    vivo::test::TempDir dir;
    // Three by two pixels of four bytes make 24 values; the largest is 23 × 11 = 253, so no two
    // are equal.
    std::vector<uint8_t> pixels(3 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i * 11);
    }
    const auto path = dir.join("shot.png");
    ASSERT_EQ(vivo::writeRgbaPng(path, 3, 2, pixels), "");
    const auto back = vivo::test::readPngAsRgba(path);
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.pixels, pixels);
}

TEST(PngWriter, ReportsFailures) {
    vivo::test::TempDir dir;
    std::vector<uint8_t> pixels(4, 0);
    EXPECT_NE(vivo::writeRgbaPng(dir.join("no/such/folder.png"), 1, 1, pixels), "");
    // Two pixels need 8 bytes but only 4 are given.
    EXPECT_NE(vivo::writeRgbaPng(dir.join("short.png"), 2, 1, pixels), "");
}

} // namespace
