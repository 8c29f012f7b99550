#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vivo::test {

struct PngPicture {
    uint32_t width = 0; // 0 when the file could not be read
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // RGBA
};

// Reads a PNG file as 8-bit RGBA.
inline PngPicture readPngAsRgba(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PngPicture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return picture;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) != 0) {
        picture.width = image.width;
        picture.height = image.height;
    }
    return picture;
}

} // namespace vivo::test
