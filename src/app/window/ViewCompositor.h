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
// kept, pixels sharp. Main thread only.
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

    // Draws a game view's picture; answers where, or none when nothing was drawn.
    std::optional<SDL_Rect> drawPicture(Mount& mount);
    // Copies a new picture to the mount's texture; one the renderer cannot
    // take leaves the previous picture in place.
    void upload(Mount& mount, const std::shared_ptr<const RgbaImage>& picture);
    bool fill(SDL_Texture* texture, const RgbaImage& picture) const;
    Mount* find(uint64_t mountId);

    SDL_Renderer* renderer_;
    uint32_t textureFormat_;
    std::vector<Mount> mounts_;
    uint64_t nextId_ = 1;
    uint64_t uploads_ = 0;
};

} // namespace vivo
