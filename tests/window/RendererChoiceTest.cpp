/*
 * Checks two pure decisions about how to draw: whether a GL renderer's name means software
 * drawing, and whether a text forces one kind of renderer. Each test walks a table and goes on
 * after a mismatch, so one run shows each wrong row.
 */
#include "app/window/RendererChoice.h"

#include <gtest/gtest.h>

namespace {

using vivo::RendererKind;

TEST(RendererChoice, OnlyRasterisersOnTheProcessorCountAsSoftware) {
    const struct {
        const char* glRenderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"LLVMPIPE", true},
        // LLVM compiles shaders for real GPUs too.
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vivo::isSoftwareRasterizer(c.glRenderer), c.software) << c.glRenderer;
    }
}

TEST(RendererChoice, TheVariableForcesOnlyWithAKnownWord) {
    const struct {
        std::optional<std::string> text;
        std::optional<RendererKind> forced;
    } cases[] = {
        {"software", RendererKind::software}, {"accelerated", RendererKind::accelerated},
        {std::nullopt, std::nullopt},         {"", std::nullopt},
        {"Software", std::nullopt},           {"gpu", std::nullopt},
    };
    // The match is exact: "software" forces a kind, while "Software" and the empty text force
    // nothing, just as an unset variable does.
    for (const auto& c : cases) {
        EXPECT_EQ(vivo::forcedRendererKind(c.text), c.forced) << c.text.value_or("(unset)");
    }
}

} // namespace
