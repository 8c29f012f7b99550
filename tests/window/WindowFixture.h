/*
 * Gives the window tests their common tools: a fixture that opens a window and captures it to a
 * PNG, helpers that hand coloured frames to a view, and helpers that turn the captured pixels back
 * into colours and runs. Rgb joins the two ends, since a test states the colour it presents and
 * the colour it expects in the same type. The stream operators make failed comparisons readable.
 */
#pragma once

#include "app/window/DesktopWindow.h"
#include "host/VivoZizEzererevRenderView.h"
#include "libretro/libretro.h"
#include "support/PngFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vivo::test {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
    // A uint8_t would be printed as a character, so each part is widened to int.
    return out << "rgb(" << int(colour.r) << "," << int(colour.g) << "," << int(colour.b) << ")";
}

constexpr Rgb kBlack{0, 0, 0};

// Hands `view` a frame as a core delivers it (XRGB8888), coloured by `colourOf`.
inline void presentFrame(VivoZizEzererevRenderView& view, uint32_t width, uint32_t height,
                         const std::function<Rgb(uint32_t x, uint32_t y)>& colourOf) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb c = colourOf(x, y);
            // Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7: the colour 10, 200,
            // 30 becomes 0x0AC81E. The top byte stays zero.
            pixels[static_cast<size_t>(y) * width + x] =
                uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
    }
    // The bytes belong to a local buffer that ends with this call. Rows have no padding, so the
    // pitch is exactly four bytes a pixel.
    view.presentFrameData({reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4},
                          width, height, RETRO_PIXEL_FORMAT_XRGB8888, width * 4);
}

inline void presentColour(VivoZizEzererevRenderView& view, uint32_t width, uint32_t height,
                          Rgb colour) {
    presentFrame(view, width, height, [colour](uint32_t, uint32_t) { return colour; });
}

inline Rgb pixelAt(const PngPicture& picture, uint32_t x, uint32_t y) {
    // The caller must keep x and y inside the picture, as nothing is checked here. Alpha is left
    // out.
    const auto* p = &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// One row of a picture as runs of equal colour, left to right.
struct ColourRun {
    Rgb colour;
    uint32_t length = 0;

    bool operator==(const ColourRun&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ColourRun& run) {
    return out << run.length << "x" << run.colour;
}

inline std::vector<ColourRun> rowRuns(const PngPicture& picture, uint32_t y) {
    std::vector<ColourRun> runs;
    for (uint32_t x = 0; x < picture.width; ++x) {
        const Rgb colour = pixelAt(picture, x, y);
        if (runs.empty() || !(runs.back().colour == colour)) {
            // Starts at zero because the line below the branch counts this pixel too. Red, red,
            // black gives runs of 2 and 1, and the lengths add up to the width.
            runs.push_back({colour, 0});
        }
        ++runs.back().length;
    }
    return runs;
}

// A window for one test, on whatever driver the suite runs with.
class WindowFixture : public testing::Test {
  protected:
    std::shared_ptr<DesktopWindow> open(WindowSize size) {
        std::string error;
        auto window = DesktopWindow::create("vivo test", size, &error);
        // Reports the failure but still returns null, so callers assert on the window before using
        // it.
        EXPECT_NE(window, nullptr) << error;
        return window;
    }

    PngPicture captured(DesktopWindow& window) {
        // Each capture overwrites the last one. The picture is read back before returning.
        const auto path = dir.join("capture.png");
        EXPECT_EQ(window.capture(path), "");
        return readPngAsRgba(path);
    }

    TempDir dir;
};

} // namespace vivo::test
