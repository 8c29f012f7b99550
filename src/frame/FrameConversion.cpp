#include "frame/FrameConversion.h"

#include <array>

namespace vivo {

namespace {

// Channel expansion by truncating division, as a lookup per bit width.
template <unsigned Bits> constexpr std::array<uint8_t, (1u << Bits)> expansionTable() {
    std::array<uint8_t, (1u << Bits)> table{};
    constexpr unsigned maximum = (1u << Bits) - 1;
    for (unsigned value = 0; value <= maximum; ++value) {
        table[value] = static_cast<uint8_t>(value * 255 / maximum);
    }
    return table;
}

constexpr auto kExpand5 = expansionTable<5>();
constexpr auto kExpand6 = expansionTable<6>();

inline uint32_t load32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

inline uint16_t load16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void store(uint8_t* out, uint8_t red, uint8_t green, uint8_t blue) {
    out[0] = red;
    out[1] = green;
    out[2] = blue;
    out[3] = 255;
}

struct Xrgb8888 {
    static constexpr uint64_t kBytes = 4;
    static void convert(const uint8_t* in, uint8_t* out) {
        const uint32_t pixel = load32(in);
        store(out, uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel));
    }
};

struct Rgb565 {
    static constexpr uint64_t kBytes = 2;
    static void convert(const uint8_t* in, uint8_t* out) {
        const uint16_t pixel = load16(in);
        store(out, kExpand5[pixel >> 11], kExpand6[(pixel >> 5) & 0x3f], kExpand5[pixel & 0x1f]);
    }
};

struct Rgb1555 {
    static constexpr uint64_t kBytes = 2;
    static void convert(const uint8_t* in, uint8_t* out) {
        const uint16_t pixel = load16(in);
        store(out, kExpand5[(pixel >> 10) & 0x1f], kExpand5[(pixel >> 5) & 0x1f],
              kExpand5[pixel & 0x1f]);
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
        const uint64_t pixels = available < width ? available : width;
        const uint8_t* in = frame.data() + rowStart;
        uint8_t* row = out + y * width * 4;
        for (uint64_t x = 0; x < pixels; ++x) {
            Layout::convert(in + x * Layout::kBytes, row + x * 4);
        }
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
