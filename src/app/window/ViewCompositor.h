#pragma once

#include "bridge/ViewPlacement.h"
#include "host/VivoZizEzererevRenderView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <SDL_rect.h>

struct SDL_Renderer;
struct SDL_Texture;

namespace vivo {

// Draws the mounted views with an SDL renderer, in mount order: each view's
// frame black, and a game view's picture fitted inside it with its aspect
// kept, pixels sharp. Pictures go to the renderer in their own RGBA layout,
// unconverted. Where the renderer keeps its target between frames (the
// software one), a new picture redraws only itself and what lies above it.
// Main thread only.
class ViewCompositor : public ViewPlacement {
  public:
    // `renderer` must outlive the compositor.
    explicit ViewCompositor(SDL_Renderer* renderer);
    ~ViewCompositor() override;
    ViewCompositor(const ViewCompositor&) = delete;
    ViewCompositor& operator=(const ViewCompositor&) = delete;

    uint64_t mount(std::shared_ptr<NativeView> view, ViewFrame frame) override;
    void setFrame(uint64_t mountId, ViewFrame frame) override;
    void unmount(uint64_t mountId) override;

    // Clears the target to black and draws every view; does not present.
    void draw();
    // Draws what changed since the last draw: everything after a change of
    // views or `invalidate`, else only new pictures (and the views above
    // them). Answers whether anything was drawn; does not present.
    bool drawChanges();
    // The target lost what was drawn (the window was exposed or resized).
    void invalidate() { everything_ = true; }

    // Pictures copied to the renderer so far: only a new picture is copied.
    uint64_t uploads() const { return uploads_; }

  private:
    struct Mount {
        uint64_t id = 0;
        std::shared_ptr<NativeView> view;
        ViewFrame frame;
        SDL_Texture* texture = nullptr;
        uint64_t textureWidth = 0;
        uint64_t textureHeight = 0;
        // The picture the texture holds; held so that a new picture never
        // shares its address.
        std::shared_ptr<const RgbaImage> uploaded;
    };

    // What of a view must be drawn again after its picture was looked at.
    enum class Change { none, picture, view };

    // Uploads the view's picture when it is new and says what that changed.
    Change refresh(Mount& mount);
    // The view's frame, black where its picture does not cover it.
    void drawView(const Mount& mount);
    // Copies the view's picture into place; answers where, or none when
    // there was nothing to draw.
    std::optional<SDL_Rect> drawPicture(const Mount& mount);
    // Copies a new picture to the mount's texture; one the renderer cannot
    // take leaves the previous picture in place and answers false.
    bool upload(Mount& mount, const std::shared_ptr<const RgbaImage>& picture);
    Mount* find(uint64_t mountId);

    SDL_Renderer* renderer_;
    // Whether what was drawn survives a present, so that a frame may be
    // drawn in part.
    bool keepsTarget_;
    bool everything_ = true;
    std::vector<Mount> mounts_;
    uint64_t nextId_ = 1;
    uint64_t uploads_ = 0;
};

} // namespace vivo
