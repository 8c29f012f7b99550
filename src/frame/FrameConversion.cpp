#include "frame/FrameConversion.h"

#include <cstring>

namespace vivo {

namespace {

// Truncating channel expansion, floor(v * 255 / max), as multiply and shift
// (exact for every input; checked against the division in the tests).
inline uint32_t expand5(uint32_t value) { return (value * 1053) >> 7; }
inline uint32_t expand6(uint32_t value) { return (value * 259 + 3) >> 6; }

// The output pixel as one little-endian word: R, G, B, A in memory.
inline uint32_t rgba(uint32_t red, uint32_t green, uint32_t blue) {
    return red | green << 8 | blue << 16 | 0xFF000000u;
}

// Each kernel converts a run of whole pixels; plain loops over loaded words
// so the compiler can vectorise them, with a wider copy picked at load time
// where the processor has one.
#define VIVO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
struct Xrgb8888 {
    static constexpr uint64_t kBytes = 4;
    VIVO_VECTOR_CLONES static void convert(const uint8_t* in, uint8_t* out, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t pixel;
            std::memcpy(&pixel, in + i * 4, 4);
            const uint32_t word = rgba((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            std::memcpy(out + i * 4, &word, 4);
        }
    }
};

struct Rgb565 {
    static constexpr uint64_t kBytes = 2;
    VIVO_VECTOR_CLONES static void convert(const uint8_t* in, uint8_t* out, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) {
            uint16_t pixel;
            std::memcpy(&pixel, in + i * 2, 2);
            const uint32_t word =
                rgba(expand5(pixel >> 11), expand6((pixel >> 5) & 0x3F), expand5(pixel & 0x1F));
            std::memcpy(out + i * 4, &word, 4);
        }
    }
};

struct Rgb1555 {
    static constexpr uint64_t kBytes = 2;
    VIVO_VECTOR_CLONES static void convert(const uint8_t* in, uint8_t* out, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) {
            uint16_t pixel;
            std::memcpy(&pixel, in + i * 2, 2);
            const uint32_t word = rgba(expand5((pixel >> 10) & 0x1F), expand5((pixel >> 5) & 0x1F),
                                       expand5(pixel & 0x1F));
            std::memcpy(out + i * 4, &word, 4);
        }
    }
};

template <typename Layout>
void convertRows(std::span<const uint8_t> frame, uint64_t width, uint64_t height,
                 uint64_t bytesPerLine, uint8_t* out) {
    for (uint64_t y = 0; y < height; ++y) {
        const uint64_t rowStart = y * bytesPerLine;
        if (rowStart >= frame.size()) {
            return;
        }
        // Only whole pixels inside the stored bytes are read.
        const uint64_t available = (frame.size() - rowStart) / Layout::kBytes;
        Layout::convert(frame.data() + rowStart, out + y * width * 4,
                        available < width ? available : width);
    }
}

} // namespace

SourceLayout sourceLayoutFor(uint64_t width, int64_t pixelFormat, uint64_t bytesPerLine) {
    const bool knownSixteenBit = pixelFormat == 0 || pixelFormat == 2;
    if (pixelFormat == 1 || bytesPerLine >= 4 * width ||
        (!knownSixteenBit && bytesPerLine != 2 * width)) {
        return SourceLayout::Xrgb8888;
    }
    return pixelFormat == 0 ? SourceLayout::Rgb1555 : SourceLayout::Rgb565;
}

std::vector<uint8_t> convertFrameToRgba(std::span<const uint8_t> frame, uint64_t width,
                                        uint64_t height, int64_t pixelFormat,
                                        uint64_t bytesPerLine) {
    std::vector<uint8_t> out(width * height * 4);
    switch (sourceLayoutFor(width, pixelFormat, bytesPerLine)) {
    case SourceLayout::Xrgb8888:
        convertRows<Xrgb8888>(frame, width, height, bytesPerLine, out.data());
        break;
    case SourceLayout::Rgb565:
        convertRows<Rgb565>(frame, width, height, bytesPerLine, out.data());
        break;
    case SourceLayout::Rgb1555:
        convertRows<Rgb1555>(frame, width, height, bytesPerLine, out.data());
        break;
    }
    return out;
}

} // namespace vivo
