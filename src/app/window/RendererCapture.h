#pragma once

#include <string>

struct SDL_Renderer;

namespace vivo {

// Writes what `renderer` has drawn so far (before it is presented) as a PNG
// at the renderer's output size into `fd`. Answers "" on success, else what
// went wrong.
std::string captureRenderer(SDL_Renderer* renderer, int fd);

} // namespace vivo
