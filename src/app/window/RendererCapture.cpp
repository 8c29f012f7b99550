/*
 * Reads the renderer's current pixels back into memory and hands them to the PNG writer, passing
 * on the first error text.
 */
#include "app/window/RendererCapture.h"

#include "platform/image/PngWriter.h"

#include <SDL.h>

#include <vector>

namespace vivo {

std::string captureRenderer(SDL_Renderer* renderer, int fd) {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) {
        return SDL_GetError();
    }
    if (width <= 0 || height <= 0) {
        return "the window has no pixels to capture";
    }
    // Widened before multiplying, so that the byte count does not overflow int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // RGBA32 means R, G, B, A in byte order on either endianness.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), width * 4) !=
        0) {
        return SDL_GetError();
    }
    return writeRgbaPng(fd, static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels);
}

} // namespace vivo
