#include "platform/image/PngWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

struct ReadBack {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

ReadBack readRgbaPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ReadBack result;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return result;
    }
    image.format = PNG_FORMAT_RGBA;
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) != 0) {
        result.width = image.width;
        result.height = image.height;
    }
    return result;
}

TEST(PngWriter, WritesRgbaThatReadsBackTheSame) {
    vivo::test::TempDir dir;
    std::vector<uint8_t> pixels(3 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i * 11);
    }
    const auto path = dir.join("shot.png");
    ASSERT_EQ(vivo::writeRgbaPng(path, 3, 2, pixels), "");
    const auto back = readRgbaPng(path);
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.pixels, pixels);
}

TEST(PngWriter, ReportsFailures) {
    vivo::test::TempDir dir;
    std::vector<uint8_t> pixels(4, 0);
    EXPECT_NE(vivo::writeRgbaPng(dir.join("no/such/folder.png"), 1, 1, pixels), "");
    EXPECT_NE(vivo::writeRgbaPng(dir.join("short.png"), 2, 1, pixels), "");
}

} // namespace
