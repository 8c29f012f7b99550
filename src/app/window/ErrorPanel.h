#pragma once

#include "app/window/WindowObserver.h"

#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace vivo {

// A line of the error panel and how it is set.
struct ErrorPanelLine {
    enum class Tone { title, place, code, marked, stack, hint };
    std::string text;
    Tone tone = Tone::stack;
};

// The red panel drawn over the views while the app under development shows
// an error. Main thread only, on the window's renderer.
class ErrorPanel {
  public:
    explicit ErrorPanel(SDL_Renderer* renderer);
    ~ErrorPanel();
    ErrorPanel(const ErrorPanel&) = delete;
    ErrorPanel& operator=(const ErrorPanel&) = delete;

    void show(std::vector<ErrorPanelLine> lines);
    void close();
    bool shown() const { return shown_; }

    // Over what the renderer holds, inside a margin that leaves the game in sight.
    void draw(WindowSize size);

  private:
    void dropTextures();

    SDL_Renderer* renderer_;
    TTF_Font* font_ = nullptr; // none: the panel is drawn without its text
    bool shown_ = false;
    std::vector<ErrorPanelLine> lines_;
    std::vector<SDL_Texture*> textures_; // made at the first draw
};

} // namespace vivo
