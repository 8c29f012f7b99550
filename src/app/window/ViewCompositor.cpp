#include "app/window/ViewCompositor.h"

#include "app/window/PixelRect.h"
#include "host/AspectFit.h"

#include <SDL.h>

#include <algorithm>

namespace vivo {

ViewCompositor::ViewCompositor(SDL_Renderer* renderer) : renderer_(renderer) {}

ViewCompositor::~ViewCompositor() {
    for (auto& mount : mounts_) {
        if (mount.texture != nullptr) {
            SDL_DestroyTexture(mount.texture);
        }
    }
}

uint64_t ViewCompositor::mount(std::shared_ptr<NativeView> view, ViewFrame frame) {
    Mount mount;
    mount.id = nextId_++;
    mount.view = std::move(view);
    mount.frame = frame;
    mounts_.push_back(std::move(mount));
    return mounts_.back().id;
}

void ViewCompositor::setFrame(uint64_t mountId, ViewFrame frame) {
    if (auto* mount = find(mountId)) {
        mount->frame = frame;
    }
}

void ViewCompositor::unmount(uint64_t mountId) {
    auto* mount = find(mountId);
    if (mount == nullptr) {
        return;
    }
    if (mount->texture != nullptr) {
        SDL_DestroyTexture(mount->texture);
    }
    mounts_.erase(mounts_.begin() + (mount - mounts_.data()));
}

void ViewCompositor::draw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (auto& mount : mounts_) {
        // A view's own background, over whatever lies beneath it.
        const SDL_Rect frame = pixelRect(mount.frame);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderFillRect(renderer_, &frame);
        const auto* gameView = dynamic_cast<const VivoZizEzererevRenderView*>(mount.view.get());
        if (gameView == nullptr) {
            continue;
        }
        if (auto picture = gameView->picture()) {
            drawPicture(mount, picture);
        }
    }
}

void ViewCompositor::drawPicture(Mount& mount, const std::shared_ptr<const RgbaImage>& picture) {
    if (picture != mount.uploaded && !upload(mount, picture)) {
        return; // a picture the renderer cannot hold leaves the view black
    }
    const auto fit =
        aspectFitRect(static_cast<double>(picture->width), static_cast<double>(picture->height),
                      mount.frame.width, mount.frame.height);
    const SDL_Rect placed =
        pixelRect(mount.frame.x + fit.x, mount.frame.y + fit.y, fit.width, fit.height);
    if (placed.w > 0 && placed.h > 0) {
        SDL_RenderCopy(renderer_, mount.texture, nullptr, &placed);
    }
}

bool ViewCompositor::upload(Mount& mount, const std::shared_ptr<const RgbaImage>& picture) {
    if (mount.texture == nullptr || mount.textureWidth != picture->width ||
        mount.textureHeight != picture->height) {
        if (mount.texture != nullptr) {
            SDL_DestroyTexture(mount.texture);
        }
        mount.uploaded.reset();
        mount.texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                              static_cast<int>(picture->width), static_cast<int>(picture->height));
        if (mount.texture == nullptr) {
            mount.textureWidth = mount.textureHeight = 0;
            return false;
        }
        SDL_SetTextureScaleMode(mount.texture, SDL_ScaleModeNearest);
        mount.textureWidth = picture->width;
        mount.textureHeight = picture->height;
    }
    if (SDL_UpdateTexture(mount.texture, nullptr, picture->pixels.data(),
                          static_cast<int>(picture->width * 4)) != 0) {
        return false;
    }
    mount.uploaded = picture;
    ++uploads_;
    return true;
}

ViewCompositor::Mount* ViewCompositor::find(uint64_t mountId) {
    const auto found = std::find_if(mounts_.begin(), mounts_.end(),
                                    [&](const Mount& mount) { return mount.id == mountId; });
    return found == mounts_.end() ? nullptr : &*found;
}

} // namespace vivo
