#include "app/window/ViewCompositor.h"

#include "app/window/PixelRect.h"
#include "host/AspectFit.h"

#include <SDL.h>

#include <algorithm>
#include <climits>

namespace vivo {

namespace {

// The renderer's own pixel layout: a picture converted to it once, at the
// game's size, spares the renderer a conversion at the window's size on
// every draw.
uint32_t preferredTextureFormat(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        for (uint32_t i = 0; i < info.num_texture_formats; ++i) {
            const uint32_t format = info.texture_formats[i];
            if (!SDL_ISPIXELFORMAT_FOURCC(format) && SDL_BYTESPERPIXEL(format) == 4) {
                return format;
            }
        }
    }
    return SDL_PIXELFORMAT_RGBA32;
}

} // namespace

ViewCompositor::ViewCompositor(SDL_Renderer* renderer)
    : renderer_(renderer), textureFormat_(preferredTextureFormat(renderer)) {}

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
        // A view's own black background covers whatever lies beneath it,
        // except where its picture does.
        const SDL_Rect frame = pixelRect(mount.frame);
        const auto placed = drawPicture(mount);
        if (!placed) {
            SDL_RenderFillRect(renderer_, &frame);
            continue;
        }
        const SDL_Rect bands[] = {
            {frame.x, frame.y, frame.w, placed->y - frame.y},
            {frame.x, placed->y + placed->h, frame.w, frame.y + frame.h - placed->y - placed->h},
            {frame.x, placed->y, placed->x - frame.x, placed->h},
            {placed->x + placed->w, placed->y, frame.x + frame.w - placed->x - placed->w,
             placed->h},
        };
        for (const auto& band : bands) {
            if (band.w > 0 && band.h > 0) {
                SDL_RenderFillRect(renderer_, &band);
            }
        }
    }
}

std::optional<SDL_Rect> ViewCompositor::drawPicture(Mount& mount) {
    const auto* gameView = dynamic_cast<const VivoZizEzererevRenderView*>(mount.view.get());
    const auto picture = gameView != nullptr ? gameView->picture() : nullptr;
    if (picture && picture != mount.uploaded) {
        // A picture the renderer cannot take leaves the previous one showing;
        // the next draw tries again.
        upload(mount, picture);
    }
    const auto shown = mount.uploaded;
    if (!shown) {
        return std::nullopt;
    }
    const auto fit =
        aspectFitRect(static_cast<double>(shown->width), static_cast<double>(shown->height),
                      mount.frame.width, mount.frame.height);
    const SDL_Rect placed =
        pixelRect(mount.frame.x + fit.x, mount.frame.y + fit.y, fit.width, fit.height);
    if (placed.w <= 0 || placed.h <= 0) {
        return std::nullopt;
    }
    SDL_RenderCopy(renderer_, mount.texture, nullptr, &placed);
    return placed;
}

void ViewCompositor::upload(Mount& mount, const std::shared_ptr<const RgbaImage>& picture) {
    // SDL takes sides and row lengths as int.
    if (picture->width > INT_MAX / 4 || picture->height > INT_MAX) {
        return;
    }
    const bool sameSize = mount.texture != nullptr && mount.textureWidth == picture->width &&
                          mount.textureHeight == picture->height;
    // A picture of another size goes into a texture of its own, which replaces
    // the shown one only once it holds the picture.
    SDL_Texture* target =
        sameSize ? mount.texture
                 : SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING,
                                     static_cast<int>(picture->width),
                                     static_cast<int>(picture->height));
    if (target == nullptr) {
        return;
    }
    if (!fill(target, *picture)) {
        if (!sameSize) {
            SDL_DestroyTexture(target);
        }
        return;
    }
    if (!sameSize) {
        SDL_SetTextureScaleMode(target, SDL_ScaleModeNearest);
        if (mount.texture != nullptr) {
            SDL_DestroyTexture(mount.texture);
        }
        mount.texture = target;
        mount.textureWidth = picture->width;
        mount.textureHeight = picture->height;
    }
    mount.uploaded = picture;
    ++uploads_;
}

bool ViewCompositor::fill(SDL_Texture* texture, const RgbaImage& picture) const {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        return false;
    }
    const int converted = SDL_ConvertPixels(
        static_cast<int>(picture.width), static_cast<int>(picture.height), SDL_PIXELFORMAT_RGBA32,
        picture.pixels.data(), static_cast<int>(picture.width * 4), textureFormat_, pixels, pitch);
    SDL_UnlockTexture(texture);
    return converted == 0;
}

ViewCompositor::Mount* ViewCompositor::find(uint64_t mountId) {
    const auto found = std::find_if(mounts_.begin(), mounts_.end(),
                                    [&](const Mount& mount) { return mount.id == mountId; });
    return found == mounts_.end() ? nullptr : &*found;
}

} // namespace vivo
