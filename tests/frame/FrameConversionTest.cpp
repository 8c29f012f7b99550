/*
 * Checks the conversion of a core's video frame into RGBA bytes without row padding, both as a new
 * buffer (convertFrameToRgba) and into one the caller brings (convertFrameInto). The helpers
 * bytes16 and bytes32 build frames in memory order, and pixelAt reads the result back pixel by
 * pixel. The format number alone does not settle how a frame is read: sourceLayoutFor weighs it
 * against the row pitch, so changing a pitch in a case can change the layout it tests.
 */
#include "frame/FrameConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using vivo::convertFrameToRgba;
using vivo::SourceLayout;
using Rgba = std::array<uint8_t, 4>;

// Low byte first whatever the host's byte order: 0xF800 becomes 00 F8.
std::vector<uint8_t> bytes16(std::initializer_list<uint16_t> pixels) {
    std::vector<uint8_t> out;
    for (auto pixel : pixels) {
        out.push_back(uint8_t(pixel));
        out.push_back(uint8_t(pixel >> 8));
    }
    return out;
}

// Low byte first, so 0x00123456 becomes 56 34 12 00: blue comes first and the unused byte last.
std::vector<uint8_t> bytes32(std::initializer_list<uint32_t> pixels) {
    std::vector<uint8_t> out;
    for (auto pixel : pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(uint8_t(pixel >> shift));
        }
    }
    return out;
}

// The conversion of a frame that must be accepted.
vivo::PixelBytes convertWhole(std::span<const uint8_t> frame, uint64_t width, uint64_t height,
                              int64_t pixelFormat, uint64_t bytesPerLine) {
    auto rgba = convertFrameToRgba(frame, width, height, pixelFormat, bytesPerLine);
    EXPECT_TRUE(rgba.has_value()) << width << "x" << height << " pitch " << bytesPerLine;
    // EXPECT_TRUE lets the test go on after a refusal, so a buffer of the expected size is
    // returned to keep the callers' pixelAt within bounds.
    return rgba.value_or(vivo::PixelBytes(width * height * 4));
}

// The index counts pixels across the whole output. As rows are packed, pixel x of row y is at y *
// width + x.
Rgba pixelAt(const vivo::PixelBytes& rgba, size_t index) {
    return {rgba[index * 4], rgba[index * 4 + 1], rgba[index * 4 + 2], rgba[index * 4 + 3]};
}

TEST(FrameConversion, RowLengthCanOverrideTheDeclaredFormat) {
    // At width 4 a pitch of 16 or more has room for 32-bit pixels and wins over formats 0 and 2;
    // below that they keep their 16-bit layout. Format 1 stays 32-bit even at pitch 8. The other
    // numbers here give RGB565 at exactly two bytes per pixel (8) and XRGB8888 at 12 and 4.
    struct Case {
        int64_t format;
        uint64_t pitch; // for width 4
        SourceLayout layout;
    } cases[] = {
        {1, 8, SourceLayout::Xrgb8888},  {1, 16, SourceLayout::Xrgb8888},
        {0, 8, SourceLayout::Rgb1555},   {2, 8, SourceLayout::Rgb565},
        {0, 12, SourceLayout::Rgb1555},  {2, 15, SourceLayout::Rgb565},
        {0, 16, SourceLayout::Xrgb8888}, {2, 20, SourceLayout::Xrgb8888},
        {5, 8, SourceLayout::Rgb565},    {-1, 8, SourceLayout::Rgb565},
        {3, 12, SourceLayout::Xrgb8888}, {7, 4, SourceLayout::Xrgb8888},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vivo::sourceLayoutFor(4, c.format, c.pitch), c.layout)
            << "format " << c.format << " pitch " << c.pitch;
    }
}

TEST(FrameConversion, ThirtyTwoBitIgnoresTheTopByte) {
    const auto frame = bytes32({0x00123456, 0xFF123456});
    const auto rgba = convertWhole(frame, 2, 1, 1, 8);
    EXPECT_EQ(pixelAt(rgba, 0), (Rgba{0x12, 0x34, 0x56, 0xFF}));
    EXPECT_EQ(pixelAt(rgba, 1), (Rgba{0x12, 0x34, 0x56, 0xFF}));
}

TEST(FrameConversion, SixteenBitPrimariesAndWhite) {
    const auto rgb565 = convertWhole(bytes16({0xF800, 0x07E0, 0x001F, 0xFFFF}), 4, 1, 2, 8);
    EXPECT_EQ(pixelAt(rgb565, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(rgb565, 1), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(rgb565, 2), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(rgb565, 3), (Rgba{255, 255, 255, 255}));

    // The top bit of a 1555 pixel carries no colour: 0x7FFF and 0xFFFF are both white, and 0x8000
    // is opaque black.
    const auto rgb1555 = convertWhole(bytes16({0x7FFF, 0xFFFF, 0x8000}), 3, 1, 0, 6);
    EXPECT_EQ(pixelAt(rgb1555, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(rgb1555, 1), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(rgb1555, 2), (Rgba{0, 0, 0, 255}));
}

// Expansion truncates: neither rounding nor bit replication.
TEST(FrameConversion, ChannelExpansionTruncates) {
    // Each result is value * 255 / maximum in whole numbers. For 16 in 5 bits that is 4080 / 31 =
    // 131.6, so 131, where rounding or bit replication would give 132.
    struct Case {
        uint16_t value;
        unsigned bits;
        uint8_t expanded;
    } cases[] = {{3, 5, 24}, {16, 5, 131}, {24, 5, 197}, {31, 5, 255},
                 {1, 6, 4},  {32, 6, 129}, {63, 6, 255}, {0, 5, 0}};
    for (const auto& c : cases) {
        // Put the value in red of RGB565 / 1555 (5 bits) or green of RGB565 (6 bits).
        if (c.bits == 5) {
            // Red starts at bit 11 in RGB565 but at bit 10 in 1555, hence the two shifts. A pitch
            // of 2 for one pixel keeps the 16-bit layouts.
            const auto rgb565 = convertWhole(bytes16({uint16_t(c.value << 11)}), 1, 1, 2, 2);
            EXPECT_EQ(rgb565[0], c.expanded) << "565 red " << c.value;
            const auto rgb1555 = convertWhole(bytes16({uint16_t(c.value << 10)}), 1, 1, 0, 2);
            EXPECT_EQ(rgb1555[0], c.expanded) << "1555 red " << c.value;
        } else {
            const auto rgb565 = convertWhole(bytes16({uint16_t(c.value << 5)}), 1, 1, 2, 2);
            EXPECT_EQ(rgb565[1], c.expanded) << "565 green " << c.value;
        }
    }
}

// Every 16-bit value, in rows wide enough for the vector paths and with an
// odd tail, against the truncating formula computed here independently.
TEST(FrameConversion, WholeFramesMatchTheFormulaForEveryValue) {
    // 32 * 8 + 16 + 3: runs for each vector width a processor may have, and a scalar tail.
    const uint64_t width = 275;
    // Rounded up to 239 rows, which hold 65725 pixels. The 189 beyond the last value stay zero and
    // are not compared.
    const uint64_t height = (65536 + width - 1) / width;
    std::vector<uint8_t> frame(width * height * 2);
    // Pixel i holds the value i, so an index into the output is also the source value it came
    // from.
    for (uint32_t i = 0; i < 65536; ++i) {
        frame[i * 2] = uint8_t(i);
        frame[i * 2 + 1] = uint8_t(i >> 8);
    }
    auto expand = [](uint32_t value, uint32_t maximum) { return uint8_t(value * 255 / maximum); };
    const auto rgb565 = convertWhole(frame, width, height, 2, width * 2);
    const auto rgb1555 = convertWhole(frame, width, height, 0, width * 2);
    for (uint32_t v = 0; v < 65536; ++v) {
        const Rgba want565{expand(v >> 11, 31), expand((v >> 5) & 63, 63), expand(v & 31, 31), 255};
        const Rgba want1555{expand((v >> 10) & 31, 31), expand((v >> 5) & 31, 31),
                            expand(v & 31, 31), 255};
        // Asserting stops at the first mismatch; expecting could print a message for each of 65536
        // values.
        ASSERT_EQ(pixelAt(rgb565, v), want565) << "565 value " << v;
        ASSERT_EQ(pixelAt(rgb1555, v), want1555) << "1555 value " << v;
    }

    // 97 is odd, so the bytes pass through all 256 values before repeating, and a swapped channel
    // or a shifted pixel shows up.
    std::vector<uint8_t> wide(width * 3 * 4);
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = uint8_t(i * 97 + 13);
    }
    const auto xrgb = convertWhole(wide, width, 3, 1, width * 4);
    for (size_t p = 0; p < width * 3; ++p) {
        ASSERT_EQ(pixelAt(xrgb, p), (Rgba{wide[p * 4 + 2], wide[p * 4 + 1], wide[p * 4], 255}))
            << "pixel " << p;
    }
}

TEST(FrameConversion, RowPaddingIsSkippedAndRowsKeepTheirOrder) {
    // Two rows of one pixel, each row padded to 8 bytes.
    auto frame = bytes32({0x00010203, 0xDEADBEEF, 0x00040506, 0xDEADBEEF});
    // The second pixel starts at byte 8. Reading the rows as packed would bring 0xDEADBEEF into
    // the output instead.
    const auto rgba = convertWhole(frame, 1, 2, 1, 8);
    ASSERT_EQ(rgba.size(), 8u);
    EXPECT_EQ(pixelAt(rgba, 0), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(pixelAt(rgba, 1), (Rgba{4, 5, 6, 255}));
}

// A frame that cannot be read whole is refused, never read past its bytes
// (the sanitizers catch any overrun): rows shorter than the layout's pixels,
// rows past the stored bytes, and sizes that overflow.
TEST(FrameConversion, FramesThatCannotBeReadWholeAreRefused) {
    // With every byte alike, each pixel of an accepted 32-bit frame must read 7F 7F 7F, and only
    // alpha differs.
    std::vector<uint8_t> frame(64, 0x7F);
    // The last row needs its pixels but not its padding: 3x4 at pitch 16 takes 3 * 16 + 3 * 4 = 60
    // bytes. In the overflow cases 2 * 2^63 and 2^62 * 4 both wrap to 0, which would look as if it
    // fitted were the products not checked.
    struct Case {
        const char* name;
        uint64_t width, height;
        int64_t format;
        uint64_t pitch;
        size_t bytes;
        bool converted;
    } cases[] = {
        {"exactly stored", 4, 4, 1, 16, 64, true},
        {"last row without padding", 3, 4, 1, 16, 60, true},
        {"32-bit pixels in 2-byte rows", 8, 4, 1, 16, 64, false},
        {"16-bit pixels in short rows", 8, 4, 2, 15, 60, false},
        {"last row cut short", 4, 4, 1, 16, 63, false},
        {"rows past the bytes", 1, 5, 1, 16, 64, false},
        {"row offsets overflow", 1, 3, 1, uint64_t(1) << 63, 64, false},
        {"width times four overflows", uint64_t(1) << 62, 1, 1, 0, 64, false},
        {"empty geometry", 0, 4, 1, 16, 64, true},
    };
    for (const auto& c : cases) {
        const auto rgba =
            convertFrameToRgba({frame.data(), c.bytes}, c.width, c.height, c.format, c.pitch);
        ASSERT_EQ(rgba.has_value(), c.converted) << c.name;
        if (rgba) {
            EXPECT_EQ(rgba->size(), c.width * c.height * 4) << c.name;
            // Empty geometry is accepted and gives an empty buffer; without this guard, width *
            // height - 1 would wrap around and index far outside it.
            if (!rgba->empty()) {
                EXPECT_EQ(pixelAt(*rgba, c.width * c.height - 1), (Rgba{0x7F, 0x7F, 0x7F, 255}))
                    << c.name;
            }
        }
    }
}

// Converting into a reused buffer gives what a fresh conversion gives,
// whatever the buffer held before, and writes nothing when it refuses.
TEST(FrameConversion, ConversionIntoAReusedBufferMatchesAFreshOne) {
    const auto padded32 = bytes32({0x00010203, 0xDEADBEEF, 0x00040506, 0xDEADBEEF});
    // Each row is two pixels and one of white padding, so the pitch is 6. That is below the 8
    // bytes two 32-bit pixels need, so the rows stay RGB565.
    const auto padded16 = bytes16({0xF800, 0x001F, 0xFFFF, 0x07E0, 0x0000, 0xFFFF});
    struct Case {
        const char* name;
        std::span<const uint8_t> frame;
        uint64_t width, height;
        int64_t format;
        uint64_t pitch;
        // The output size must match exactly: 1x2 pixels need 8 bytes, and both 4 and 12 are
        // refused.
        size_t outBytes;
        bool converted;
    } cases[] = {
        {"32-bit rows with padding", padded32, 1, 2, 1, 8, 8, true},
        {"16-bit rows with padding", padded16, 2, 2, 2, 6, 16, true},
        {"buffer too small", padded32, 1, 2, 1, 8, 4, false},
        {"buffer too large", padded32, 1, 2, 1, 8, 12, false},
        {"frame cut short", {padded32.data(), 11}, 1, 2, 1, 8, 8, false},
        {"rows shorter than their pixels", padded32, 4, 2, 1, 8, 32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 0xAB fill serves both outcomes: after a conversion a skipped byte differs from the
        // fresh result, and after a refusal any written byte breaks the pattern.
        std::vector<uint8_t> out(c.outBytes, 0xAB);
        const bool converted =
            vivo::convertFrameInto(c.frame, c.width, c.height, c.format, c.pitch, out);
        ASSERT_EQ(converted, c.converted);
        if (converted) {
            const auto fresh = convertWhole(c.frame, c.width, c.height, c.format, c.pitch);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), fresh.begin(), fresh.end()));
        } else {
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAB; }));
        }
    }
}

} // namespace
