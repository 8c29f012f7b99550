// vivo-gl-renderer: prints what draws OpenGL on this display (its renderer
// string), so that the app can choose how to draw without loading the GL
// driver into its own process just to ask. Exits 1 with the reason when
// there is no OpenGL.
#include <SDL.h>

#include <cstdio>

namespace {

constexpr unsigned kGlRenderer = 0x1F01; // GL_RENDERER

int fail(const char* what) {
    std::fprintf(stderr, "vivo-gl-renderer: %s: %s\n", what, SDL_GetError());
    return 1;
}

} // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return fail("cannot start SDL video");
    }
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1,
                                          1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        return fail("cannot open a GL window");
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        return fail("cannot make a GL context");
    }
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* renderer = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (renderer == nullptr) {
        return fail("no renderer string");
    }
    std::printf("%s\n", reinterpret_cast<const char*>(renderer));
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
