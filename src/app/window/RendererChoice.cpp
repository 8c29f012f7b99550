#include "app/window/RendererChoice.h"

#include "app/window/GlRendererProbe.h"

#include "platform/env/ProcessEnvironment.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace vivo {

namespace {

constexpr unsigned kGlRenderer = 0x1F01; // GL_RENDERER
// A probe that has not answered by then is not waited for: the app asks its
// own GL instead.
constexpr std::chrono::milliseconds kProbeDeadline{3000};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The renderer string of the current OpenGL context, when the renderer draws
// through one; empty otherwise.
std::string glRendererOf(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::string_view(info.name).substr(0, 6) != "opengl") {
        return "";
    }
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

ChosenRenderer software(SDL_Window* window, std::string reason) {
    // Framebuffer acceleration would hand the window's pixels to another
    // renderer to show; without it SDL puts them on screen itself.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return {SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE), RendererKind::software,
            std::move(reason)};
}

} // namespace

std::optional<RendererKind> forcedRendererKind(const std::optional<std::string>& text) {
    if (text == "software") {
        return RendererKind::software;
    }
    if (text == "accelerated") {
        return RendererKind::accelerated;
    }
    return std::nullopt;
}

bool isSoftwareRasterizer(std::string_view glRenderer) {
    static constexpr std::array<std::string_view, 4> kNames = {"llvmpipe", "softpipe", "swrast",
                                                               "software rasterizer"};
    const std::string lower = lowerCase(glRenderer);
    return std::any_of(kNames.begin(), kNames.end(), [&](std::string_view name) {
        return lower.find(name) != std::string::npos;
    });
}

RendererPlan planRenderer(bool headless) {
    // Without a display the window is plain memory: the off-screen GL surface
    // keeps the size it was made with, and reading GL's pixels back costs more
    // than drawing them.
    if (headless) {
        return {RendererKind::software, "no display", std::nullopt};
    }
    const auto forced = forcedRendererKind(env::variable("VIVO_RENDERER"));
    if (forced == RendererKind::software) {
        return {RendererKind::software, "VIVO_RENDERER=software", std::nullopt};
    }
    if (forced == RendererKind::accelerated) {
        return {RendererKind::accelerated, "VIVO_RENDERER=accelerated", std::nullopt};
    }
    // Asked from outside: a software rasteriser loaded here only to be turned
    // down would more than double the app's memory.
    const auto probed = probeGlRenderer(glRendererProbeBesideThisProgram(), kProbeDeadline);
    if (probed && isSoftwareRasterizer(*probed)) {
        return {RendererKind::software, "the GL renderer is " + *probed, probed};
    }
    return {RendererKind::accelerated, "", probed};
}

uint32_t windowFlagsFor(const RendererPlan& plan) {
    return plan.kind == RendererKind::accelerated ? SDL_WINDOW_OPENGL : 0;
}

ChosenRenderer createRenderer(SDL_Window* window, const RendererPlan& plan) {
    if (plan.kind == RendererKind::software) {
        return software(window, plan.reason);
    }
    SDL_Renderer* accelerated = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (accelerated == nullptr) {
        return software(window, std::string("no accelerated renderer: ") + SDL_GetError());
    }
    if (!plan.reason.empty()) {
        return {accelerated, RendererKind::accelerated, plan.reason};
    }
    // No answer from the probe (missing, failed, too slow): ask this GL.
    const std::string glRenderer = plan.glRenderer ? *plan.glRenderer : glRendererOf(accelerated);
    if (isSoftwareRasterizer(glRenderer)) {
        SDL_DestroyRenderer(accelerated);
        return software(window, "the GL renderer is " + glRenderer);
    }
    return {accelerated, RendererKind::accelerated,
            glRenderer.empty() ? "a GPU" : "the GL renderer is " + glRenderer};
}

} // namespace vivo
