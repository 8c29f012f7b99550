/*
 * Draws a red panel of coloured text lines through an SDL renderer while an error is showing. The
 * constructor opens the font, show() stores the lines, and draw() turns them into textures on its
 * first pass and copies those on later ones. show() and close() both drop the textures, because a
 * filled cache is what tells draw() that the text is current.
 */
#include "app/window/ErrorPanel.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace vivo {

namespace {

constexpr int kMargin = 16;
constexpr int kPadding = 12;
constexpr int kFontPoints = 13;
// Debian's fonts-dejavu-core.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

SDL_Color colourOf(ErrorPanelLine::Tone tone) {
    switch (tone) {
    case ErrorPanelLine::Tone::title:
        return {255, 255, 255, 255};
    case ErrorPanelLine::Tone::place:
        return {255, 220, 160, 255};
    case ErrorPanelLine::Tone::marked:
        return {255, 255, 120, 255};
    case ErrorPanelLine::Tone::code:
        return {235, 235, 235, 255};
    case ErrorPanelLine::Tone::hint:
        return {255, 190, 190, 255};
    case ErrorPanelLine::Tone::stack:
        break;
    }
    return {250, 210, 210, 255};
}

} // namespace

ErrorPanel::ErrorPanel(SDL_Renderer* renderer) : renderer_(renderer) {
    // SDL_ttf is started only if nothing else has done so. If it fails, font_ stays null and
    // draw() paints the bare panel.
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        return;
    }
    font_ = TTF_OpenFont(kFontPath, kFontPoints);
}

ErrorPanel::~ErrorPanel() {
    dropTextures();
    if (font_ != nullptr) {
        TTF_CloseFont(font_);
    }
}

void ErrorPanel::show(std::vector<ErrorPanelLine> lines) {
    // Without this, draw() would find the cache filled and go on showing the previous lines.
    dropTextures();
    lines_ = std::move(lines);
    shown_ = true;
}

void ErrorPanel::close() {
    dropTextures();
    lines_.clear();
    shown_ = false;
}

void ErrorPanel::dropTextures() {
    for (auto* texture : textures_) {
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
        }
    }
    textures_.clear();
}

void ErrorPanel::draw(WindowSize size) {
    if (!shown_) {
        return;
    }
    // An 800x600 window gives a 768x568 panel at (16, 16); a window narrower than two margins
    // still gets a side of 1 rather than a negative one.
    const SDL_Rect panel{kMargin, kMargin, std::max(1, size.width - 2 * kMargin),
                         std::max(1, size.height - 2 * kMargin)};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 170, 20, 30, 255);
    SDL_RenderFillRect(renderer_, &panel);
    if (font_ == nullptr) {
        return;
    }
    if (textures_.empty()) {
        for (const auto& line : lines_) {
            // An empty line makes no surface: it stays a gap.
            SDL_Surface* surface =
                line.text.empty()
                    ? nullptr
                    : TTF_RenderUTF8_Blended(font_, line.text.c_str(), colourOf(line.tone));
            // A null entry is stored as well, so that textures_ keeps one entry per line and later
            // lines hold their row.
            textures_.push_back(
                surface != nullptr ? SDL_CreateTextureFromSurface(renderer_, surface) : nullptr);
            SDL_FreeSurface(surface);
        }
    }
    // Lines are not wrapped, so the clip cuts off text that runs past the panel.
    SDL_RenderSetClipRect(renderer_, &panel);
    int y = panel.y + kPadding;
    const int lineHeight = TTF_FontLineSkip(font_);
    for (auto* texture : textures_) {
        if (texture != nullptr) {
            int width = 0;
            int height = 0;
            SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
            const SDL_Rect at{panel.x + kPadding, y, width, height};
            SDL_RenderCopy(renderer_, texture, nullptr, &at);
        }
        // The row advances for a null texture too, which leaves the gap of an empty line.
        y += lineHeight;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

} // namespace vivo
