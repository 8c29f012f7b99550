#pragma once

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

struct ChosenRenderer {
    SDL_Renderer* renderer = nullptr; // null when none could be made
    RendererKind kind = RendererKind::software;
    std::string reason; // why this one, for the log
};

// Makes the window's renderer: the software one when there is no display,
// when VIVO_RENDERER says so, or when the accelerated one turns out to be a
// software rasteriser; else the accelerated one.
ChosenRenderer createRenderer(SDL_Window* window, bool headless);

} // namespace vivo
