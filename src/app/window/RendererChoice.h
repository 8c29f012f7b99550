#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SDL_Window;
struct SDL_Renderer;

namespace vivo {

// How the window's pixels are drawn: by the driver's accelerated renderer, or
// by SDL's software renderer straight into the window's own pixels.
enum class RendererKind { accelerated, software };

// What VIVO_RENDERER forces: "software" or "accelerated"; none for anything
// else, which leaves the choice to what the graphics turn out to be.
std::optional<RendererKind> forcedRendererKind(const std::optional<std::string>& text);

// Whether an OpenGL renderer string names a rasteriser that runs on the
// processor, where the accelerated path only adds work.
bool isSoftwareRasterizer(std::string_view glRenderer);

// What will draw the window, decided before the window exists so that it is
// made once, ready for that: asking GL of a window made without it makes SDL
// replace the window under the player.
struct RendererPlan {
    RendererKind kind = RendererKind::software; // accelerated: try GL first
    std::string reason;                         // why, when already settled
    std::optional<std::string> glRenderer;      // as the probe reported it
};

// Settles what it can without a window: the software renderer when there is
// no display, when VIVO_RENDERER says so, or when the probe reports a
// software rasteriser; else GL is to be tried.
RendererPlan planRenderer(bool headless);

// The flags the window needs to be drawn as `plan` says.
uint32_t windowFlagsFor(const RendererPlan& plan);

struct ChosenRenderer {
    SDL_Renderer* renderer = nullptr; // null when none could be made
    RendererKind kind = RendererKind::software;
    std::string reason; // why this one, for the log
};

// Makes the window's renderer as `plan` says; a GL renderer that turns out to
// rasterise on the processor gives way to the software one, in the same
// window.
ChosenRenderer createRenderer(SDL_Window* window, const RendererPlan& plan);

} // namespace vivo
