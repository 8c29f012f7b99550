/*
 * Encodes RGBA pixels as PNG through libpng, into a named file or an open descriptor. Both entry
 * points check the size first, wrap their target in a stdio stream that closes itself, and share
 * one encoding routine. Failures come back as text.
 */
#include "platform/image/PngWriter.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace vivo {

namespace {

// Writes the picture into `file`; `name` tells it in failures.
std::string writeInto(std::FILE* file, const std::string& name, uint32_t width, uint32_t height,
                      std::span<const uint8_t> pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Both creation failures end here; the destroy call accepts a null `png`.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return "cannot start the PNG encoder";
    }
    // libpng reports errors by jumping back here, so no object with a destructor may be created
    // between this point and the last libpng call.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "PNG encoding failed for " + name;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t row = 0; row < height; ++row) {
        // Widening `row` first keeps the offset from wrapping at 32 bits in large pictures.
        png_write_row(png, pixels.data() + size_t(row) * width * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushing here brings out late write errors, because the result of the closing fclose is
    // dropped.
    if (std::fflush(file) != 0) {
        return "cannot write " + name;
    }
    return {};
}

// The size must match exactly: a 2 by 3 picture needs 24 bytes.
bool fits(uint32_t width, uint32_t height, std::span<const uint8_t> pixels) {
    return width != 0 && height != 0 && pixels.size() == size_t(width) * height * 4;
}

} // namespace

std::string writeRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                         std::span<const uint8_t> pixels) {
    if (!fits(width, height, pixels)) {
        return "no picture to write";
    }
    // "wb" empties an existing file, so the size check has to come first.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return "cannot open " + path;
    }
    return writeInto(file.get(), path, width, height, pixels);
}

std::string writeRgbaPng(int fd, uint32_t width, uint32_t height, std::span<const uint8_t> pixels) {
    if (!fits(width, height, pixels)) {
        return "no picture to write";
    }
    // A copy of the descriptor of its own, so closing the stream leaves `fd`.
    const int copy = ::dup(fd);
    std::unique_ptr<FILE, int (*)(FILE*)> file(copy >= 0 ? ::fdopen(copy, "wb") : nullptr,
                                               std::fclose);
    if (!file) {
        // A failed fdopen leaves the descriptor open, so the copy is closed by hand.
        if (copy >= 0) {
            ::close(copy);
        }
        return "cannot write the picture";
    }
    return writeInto(file.get(), "the picture", width, height, pixels);
}

} // namespace vivo
