#include "frame/FrameConversion.h"

#include "frame/FrameGeometry.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vivo {

namespace {

// Truncating channel expansion, floor(v * 255 / max), as multiply and shift
// (exact for every input; checked against the division in the tests).
inline uint32_t expand5(uint32_t value) {
    return (value * 1053) >> 7;
}
inline uint32_t expand6(uint32_t value) {
    return (value * 259 + 3) >> 6;
}

// The output pixel as one little-endian word: R, G, B, A in memory.
inline uint32_t rgba(uint32_t red, uint32_t green, uint32_t blue) {
    return red | green << 8 | blue << 16 | 0xFF000000u;
}

// Each layout converts a run of whole pixels: a portable loop, and an AVX2
// version picked once where the processor has it.
void xrgbToRgbaPortable(const uint8_t* in, uint8_t* out, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, in + i * 4, 4);
        const uint32_t word = rgba((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        std::memcpy(out + i * 4, &word, 4);
    }
}

#if defined(__x86_64__)
// Little-endian XRGB lies in memory as B, G, R, X: one byte shuffle per
// 8 pixels, then alpha.
__attribute__((target("avx2"))) void xrgbToRgbaAvx2(const uint8_t* in, uint8_t* out,
                                                    uint64_t count) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1,
                                           2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4),
                            _mm256_or_si256(_mm256_shuffle_epi8(pixels, order), alpha));
    }
    xrgbToRgbaPortable(in + i * 4, out + i * 4, count - i);
}

// The same shuffle 16 pixels at a time, where stores are 64 bytes wide.
__attribute__((target("avx512f,avx512bw"))) void xrgbToRgbaAvx512(const uint8_t* in, uint8_t* out,
                                                                  uint64_t count) {
    // Zero-masking forms with every lane kept: the plain ones leave GCC 12
    // warning about their undefined pass-through operand.
    const __m512i order = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1));
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    uint64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i pixels = _mm512_loadu_si512(in + i * 4);
        _mm512_storeu_si512(out + i * 4,
                            _mm512_or_si512(_mm512_shuffle_epi8(pixels, order), alpha));
    }
    xrgbToRgbaAvx2(in + i * 4, out + i * 4, count - i);
}
#endif

using RunConverter = void (*)(const uint8_t*, uint8_t*, uint64_t);

// The widest vector path the processor has.
RunConverter pickXrgbConverter() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512bw")) {
        return xrgbToRgbaAvx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return xrgbToRgbaAvx2;
    }
#endif
    return xrgbToRgbaPortable;
}

struct Xrgb8888 {
    static constexpr uint64_t kBytes = 4;
    static void convert(const uint8_t* in, uint8_t* out, uint64_t count) {
        static const RunConverter converter = pickXrgbConverter();
        converter(in, out, count);
    }
};

void rgb565ToRgbaPortable(const uint8_t* in, uint8_t* out, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t pixel;
        std::memcpy(&pixel, in + i * 2, 2);
        const uint32_t word =
            rgba(expand5(pixel >> 11), expand6((pixel >> 5) & 0x3F), expand5(pixel & 0x1F));
        std::memcpy(out + i * 4, &word, 4);
    }
}

void rgb1555ToRgbaPortable(const uint8_t* in, uint8_t* out, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t pixel;
        std::memcpy(&pixel, in + i * 2, 2);
        const uint32_t word = rgba(expand5((pixel >> 10) & 0x1F), expand5((pixel >> 5) & 0x1F),
                                   expand5(pixel & 0x1F));
        std::memcpy(out + i * 4, &word, 4);
    }
}

#if defined(__x86_64__)
// floor(v * 255 / max) as one high-half multiply, with the channel placed at
// a bit position where an exact factor exists: 5 bits at bit 9 (x1053), 5
// bits at bit 5 (x16847), 6 bits at bit 5 (x8290). Checked for every value
// in the tests.
__attribute__((target("avx2"))) inline __m256i expandAt(__m256i placed, short factor) {
    return _mm256_mulhi_epu16(placed, _mm256_set1_epi16(factor));
}

// 16 pixels at a time in 16-bit lanes, then red/green and blue/alpha pairs
// interleaved into RGBA words.
template <bool Is565>
__attribute__((target("avx2"))) void sixteenBitToRgbaAvx2(const uint8_t* in, uint8_t* out,
                                                          uint64_t count) {
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i redAtNine = _mm256_set1_epi16(0x3E00);
    const __m256i blueBits = _mm256_set1_epi16(0x1F);
    const __m256i greenBits = _mm256_set1_epi16(Is565 ? 0x07E0 : 0x03E0);
    uint64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // Unpacking works per 128-bit half: with the 64-bit quarters ordered
        // 0, 2, 1, 3 the low unpack gives pixels 0-7 and the high one 8-15.
        const __m256i pixels = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i * 2)), 0xD8);
        const __m256i red =
            expandAt(_mm256_and_si256(_mm256_srli_epi16(pixels, Is565 ? 2 : 1), redAtNine), 1053);
        const __m256i green =
            expandAt(_mm256_and_si256(pixels, greenBits), Is565 ? short(8290) : short(16847));
        const __m256i blue =
            expandAt(_mm256_slli_epi16(_mm256_and_si256(pixels, blueBits), 5), short(16847));
        const __m256i redGreen = _mm256_or_si256(red, _mm256_slli_epi16(green, 8));
        const __m256i blueAlpha = _mm256_or_si256(blue, alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4),
                            _mm256_unpacklo_epi16(redGreen, blueAlpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4 + 32),
                            _mm256_unpackhi_epi16(redGreen, blueAlpha));
    }
    if constexpr (Is565) {
        rgb565ToRgbaPortable(in + i * 2, out + i * 4, count - i);
    } else {
        rgb1555ToRgbaPortable(in + i * 2, out + i * 4, count - i);
    }
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i expandAt(__m512i placed, short factor) {
    return _mm512_mulhi_epu16(placed, _mm512_set1_epi16(factor));
}

// The same 32 pixels at a time. Unpacking works per 128-bit lane: with the
// 64-bit eighths ordered 0, 4, 1, 5, 2, 6, 3, 7 the low unpack gives pixels
// 0-15 and the high one 16-31.
template <bool Is565>
__attribute__((target("avx512f,avx512bw"))) void
sixteenBitToRgbaAvx512(const uint8_t* in, uint8_t* out, uint64_t count) {
    const __m512i eighths = _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0);
    const __m512i alpha = _mm512_set1_epi16(static_cast<short>(0xFF00));
    const __m512i redAtNine = _mm512_set1_epi16(0x3E00);
    const __m512i blueBits = _mm512_set1_epi16(0x1F);
    const __m512i greenBits = _mm512_set1_epi16(Is565 ? 0x07E0 : 0x03E0);
    uint64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m512i pixels =
            _mm512_maskz_permutexvar_epi64(0xFF, eighths, _mm512_loadu_si512(in + i * 2));
        const __m512i red =
            expandAt(_mm512_and_si512(_mm512_srli_epi16(pixels, Is565 ? 2 : 1), redAtNine), 1053);
        const __m512i green =
            expandAt(_mm512_and_si512(pixels, greenBits), Is565 ? short(8290) : short(16847));
        const __m512i blue =
            expandAt(_mm512_slli_epi16(_mm512_and_si512(pixels, blueBits), 5), short(16847));
        const __m512i redGreen = _mm512_or_si512(red, _mm512_slli_epi16(green, 8));
        const __m512i blueAlpha = _mm512_or_si512(blue, alpha);
        _mm512_storeu_si512(out + i * 4, _mm512_unpacklo_epi16(redGreen, blueAlpha));
        _mm512_storeu_si512(out + i * 4 + 64, _mm512_unpackhi_epi16(redGreen, blueAlpha));
    }
    sixteenBitToRgbaAvx2<Is565>(in + i * 2, out + i * 4, count - i);
}
#endif

template <bool Is565> RunConverter pickSixteenBitConverter() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512bw")) {
        return sixteenBitToRgbaAvx512<Is565>;
    }
    if (__builtin_cpu_supports("avx2")) {
        return sixteenBitToRgbaAvx2<Is565>;
    }
#endif
    return Is565 ? rgb565ToRgbaPortable : rgb1555ToRgbaPortable;
}

struct Rgb565 {
    static constexpr uint64_t kBytes = 2;
    static void convert(const uint8_t* in, uint8_t* out, uint64_t count) {
        static const RunConverter converter = pickSixteenBitConverter<true>();
        converter(in, out, count);
    }
};

struct Rgb1555 {
    static constexpr uint64_t kBytes = 2;
    static void convert(const uint8_t* in, uint8_t* out, uint64_t count) {
        static const RunConverter converter = pickSixteenBitConverter<false>();
        converter(in, out, count);
    }
};

// The caller has checked that every row's pixels lie inside `frame`.
template <typename Layout>
void convertRows(const uint8_t* frame, uint64_t width, uint64_t height, uint64_t bytesPerLine,
                 uint8_t* out) {
    for (uint64_t y = 0; y < height; ++y) {
        Layout::convert(frame + y * bytesPerLine, out + y * width * 4, width);
    }
}

// The output size, or none when some row of the frame is not stored whole
// or the picture's size overflows.
std::optional<uint64_t> outputSize(uint64_t available, uint64_t width, uint64_t height,
                                   SourceLayout layout, uint64_t bytesPerLine) {
    const auto rowBytes = checkedProduct(width, bytesPerPixel(layout));
    if (!rowBytes || bytesPerLine < *rowBytes) {
        return std::nullopt;
    }
    const auto lastRowStart = checkedProduct(height - 1, bytesPerLine);
    if (!lastRowStart || *lastRowStart > available || available - *lastRowStart < *rowBytes) {
        return std::nullopt;
    }
    const auto pixels = checkedProduct(width, height);
    return pixels ? checkedProduct(*pixels, 4) : std::nullopt;
}

} // namespace

SourceLayout sourceLayoutFor(uint64_t width, int64_t pixelFormat, uint64_t bytesPerLine) {
    // Divisions instead of 4 * width and 2 * width: no width can wrap them.
    const bool holdsFourBytesPerPixel = bytesPerLine / 4 >= width;
    const bool exactlyTwoBytesPerPixel = bytesPerLine % 2 == 0 && bytesPerLine / 2 == width;
    const bool knownSixteenBit = pixelFormat == 0 || pixelFormat == 2;
    if (pixelFormat == 1 || holdsFourBytesPerPixel ||
        (!knownSixteenBit && !exactlyTwoBytesPerPixel)) {
        return SourceLayout::Xrgb8888;
    }
    return pixelFormat == 0 ? SourceLayout::Rgb1555 : SourceLayout::Rgb565;
}

uint64_t bytesPerPixel(SourceLayout layout) {
    switch (layout) {
    case SourceLayout::Xrgb8888:
        return Xrgb8888::kBytes;
    case SourceLayout::Rgb565:
        return Rgb565::kBytes;
    case SourceLayout::Rgb1555:
        return Rgb1555::kBytes;
    }
    return Xrgb8888::kBytes;
}

namespace {

// Every check is done: `out` holds the whole picture.
void convertCheckedFrame(const uint8_t* frame, uint64_t width, uint64_t height, SourceLayout layout,
                         uint64_t bytesPerLine, uint8_t* out) {
    switch (layout) {
    case SourceLayout::Xrgb8888:
        convertRows<Xrgb8888>(frame, width, height, bytesPerLine, out);
        break;
    case SourceLayout::Rgb565:
        convertRows<Rgb565>(frame, width, height, bytesPerLine, out);
        break;
    case SourceLayout::Rgb1555:
        convertRows<Rgb1555>(frame, width, height, bytesPerLine, out);
        break;
    }
}

} // namespace

std::optional<PixelBytes> convertFrameToRgba(std::span<const uint8_t> frame, uint64_t width,
                                             uint64_t height, int64_t pixelFormat,
                                             uint64_t bytesPerLine) {
    if (width == 0 || height == 0) {
        return PixelBytes();
    }
    const SourceLayout layout = sourceLayoutFor(width, pixelFormat, bytesPerLine);
    const auto size = outputSize(frame.size(), width, height, layout, bytesPerLine);
    if (!size || *size > PixelBytes().max_size()) {
        return std::nullopt;
    }
    PixelBytes out(*size);
    convertCheckedFrame(frame.data(), width, height, layout, bytesPerLine, out.data());
    return out;
}

bool convertFrameInto(std::span<const uint8_t> frame, uint64_t width, uint64_t height,
                      int64_t pixelFormat, uint64_t bytesPerLine, std::span<uint8_t> out) {
    if (width == 0 || height == 0) {
        return out.empty();
    }
    const SourceLayout layout = sourceLayoutFor(width, pixelFormat, bytesPerLine);
    const auto size = outputSize(frame.size(), width, height, layout, bytesPerLine);
    if (!size || *size != out.size()) {
        return false;
    }
    convertCheckedFrame(frame.data(), width, height, layout, bytesPerLine, out.data());
    return true;
}

} // namespace vivo
