/*
 * Keeps a list of mounted views and paints them in order, each with a texture caching its latest
 * picture. refresh() uploads a new picture and reports how much of the view has to be redrawn;
 * drawView() and drawPicture() then paint from the texture alone. Changes to the list or to a
 * frame set everything_, which makes drawChanges() do a full draw(). Otherwise it paints only what
 * refresh() reported and what overlaps that, provided the renderer keeps its target.
 */
#include "app/window/ViewCompositor.h"

#include "app/window/PixelRect.h"
#include "host/AspectFit.h"

#include <SDL.h>

#include <algorithm>
#include <climits>

namespace vivo {

namespace {

// Views of another type have no picture, so they are drawn as a plain black frame.
std::shared_ptr<const RgbaImage> pictureOf(const NativeView& view) {
    const auto* gameView = dynamic_cast<const VivoZizEzererevRenderView*>(&view);
    return gameView != nullptr ? gameView->picture() : nullptr;
}

bool overlapsAny(const SDL_Rect& area, const std::vector<SDL_Rect>& others) {
    return std::any_of(others.begin(), others.end(),
                       [&](const SDL_Rect& other) { return SDL_HasIntersection(&area, &other); });
}

} // namespace

ViewCompositor::ViewCompositor(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info{};
    // If the renderer's info cannot be read this is false, which costs full redraws but shows no
    // stale pixels.
    keepsTarget_ =
        SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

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
    // The list order is the stacking order: later mounts are painted over earlier ones. Ids count
    // up from 1 and are not reused after an unmount.
    mounts_.push_back(std::move(mount));
    everything_ = true;
    return mounts_.back().id;
}

void ViewCompositor::setFrame(uint64_t mountId, ViewFrame frame) {
    if (auto* mount = find(mountId)) {
        mount->frame = frame;
        everything_ = true;
    }
}

void ViewCompositor::unmount(uint64_t mountId) {
    auto* mount = find(mountId);
    if (mount == nullptr) {
        return;
    }
    // A Mount does not free its texture when it is erased or moved, so it has to be destroyed
    // here.
    if (mount->texture != nullptr) {
        SDL_DestroyTexture(mount->texture);
    }
    // The pointer from find() gives the index, as the vector is contiguous. Erasing keeps the
    // order of the others.
    mounts_.erase(mounts_.begin() + (mount - mounts_.data()));
    everything_ = true;
}

void ViewCompositor::draw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (auto& mount : mounts_) {
        refresh(mount);
        drawView(mount);
    }
    everything_ = false;
}

bool ViewCompositor::drawChanges() {
    if (everything_) {
        draw();
        return true;
    }
    std::vector<Change> changes;
    changes.reserve(mounts_.size());
    // Every view is refreshed before anything is painted, since the decision to draw at all
    // depends on all of them.
    for (auto& mount : mounts_) {
        changes.push_back(refresh(mount));
    }
    if (std::all_of(changes.begin(), changes.end(),
                    [](Change change) { return change == Change::none; })) {
        return false;
    }
    if (!keepsTarget_) {
        // draw() refreshes again, but pictures uploaded just above are now the known ones and are
        // not copied twice.
        draw();
        return true;
    }
    // Whatever lies above a redrawn area is drawn again, whole, to stay on top.
    std::vector<SDL_Rect> redrawn;
    // Goes from bottom to top, so redrawn already holds each repainted area beneath the current
    // view. If view 0 has a new picture and view 1 overlaps it, view 1 is repainted even when its
    // own change is none.
    for (size_t i = 0; i < mounts_.size(); ++i) {
        const SDL_Rect frame = pixelRect(mounts_[i].frame);
        if (changes[i] == Change::view || overlapsAny(frame, redrawn)) {
            drawView(mounts_[i]);
            redrawn.push_back(frame);
        } else if (changes[i] == Change::picture) {
            // Only the picture's area is recorded, so a view above that touches just the black
            // bands is left alone.
            if (const auto placed = drawPicture(mounts_[i])) {
                redrawn.push_back(*placed);
            }
        }
    }
    return true;
}

ViewCompositor::Change ViewCompositor::refresh(Mount& mount) {
    const auto picture = pictureOf(*mount.view);
    // Pictures are compared by address, not content: a view has to hand over a new object for a
    // change to be seen.
    if (!picture || picture == mount.uploaded) {
        return Change::none;
    }
    // Kept because upload() replaces mount.uploaded, and the old size is needed below.
    const auto before = mount.uploaded;
    // A picture the renderer cannot take leaves the previous one showing; the
    // next draw tries again.
    if (!upload(mount, picture)) {
        return Change::none;
    }
    const bool samePlace =
        before && before->width == picture->width && before->height == picture->height;
    // A picture of the same size covers the same pixels. Another size may uncover part of the old
    // one, so the bands must be repainted too.
    return samePlace ? Change::picture : Change::view;
}

void ViewCompositor::drawView(const Mount& mount) {
    // A view's own black background covers whatever lies beneath it, except
    // where its picture does.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const SDL_Rect frame = pixelRect(mount.frame);
    const auto placed = drawPicture(mount);
    if (!placed) {
        SDL_RenderFillRect(renderer_, &frame);
        return;
    }
    // Top, bottom, left and right of the picture. With frame {0, 0, 300, 200} and the picture at
    // {50, 0, 200, 200}, the first two have height 0 and are skipped, and the side bands are 50
    // wide each.
    const SDL_Rect bands[] = {
        {frame.x, frame.y, frame.w, placed->y - frame.y},
        {frame.x, placed->y + placed->h, frame.w, frame.y + frame.h - placed->y - placed->h},
        {frame.x, placed->y, placed->x - frame.x, placed->h},
        {placed->x + placed->w, placed->y, frame.x + frame.w - placed->x - placed->w, placed->h},
    };
    for (const auto& band : bands) {
        if (band.w > 0 && band.h > 0) {
            SDL_RenderFillRect(renderer_, &band);
        }
    }
}

std::optional<SDL_Rect> ViewCompositor::drawPicture(const Mount& mount) {
    const auto& shown = mount.uploaded;
    // uploaded is set only together with a texture, so past this check the texture exists.
    if (!shown) {
        return std::nullopt;
    }
    const auto fit =
        aspectFitRect(static_cast<double>(shown->width), static_cast<double>(shown->height),
                      mount.frame.width, mount.frame.height);
    const SDL_Rect placed =
        pixelRect(mount.frame.x + fit.x, mount.frame.y + fit.y, fit.width, fit.height);
    // A very small frame can round the picture down to no pixels; drawView() then fills the whole
    // frame.
    if (placed.w <= 0 || placed.h <= 0) {
        return std::nullopt;
    }
    SDL_RenderCopy(renderer_, mount.texture, nullptr, &placed);
    return placed;
}

// Mount fields change only after SDL has accepted the picture, so a failure leaves texture, size
// and uploaded consistent with each other.
bool ViewCompositor::upload(Mount& mount, const std::shared_ptr<const RgbaImage>& picture) {
    // SDL takes sides and row lengths as int.
    if (picture->width > INT_MAX / 4 || picture->height > INT_MAX) {
        return false;
    }
    const bool sameSize = mount.texture != nullptr && mount.textureWidth == picture->width &&
                          mount.textureHeight == picture->height;
    // A picture of another size goes into a texture of its own, which replaces
    // the shown one only once it holds the picture.
    SDL_Texture* target =
        sameSize ? mount.texture
                 : SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                     static_cast<int>(picture->width),
                                     static_cast<int>(picture->height));
    if (target == nullptr) {
        return false;
    }
    if (SDL_UpdateTexture(target, nullptr, picture->pixels.data(),
                          static_cast<int>(picture->width * 4)) != 0) {
        // Only a texture made in this call is freed; with sameSize, target is the mount's own.
        if (!sameSize) {
            SDL_DestroyTexture(target);
        }
        return false;
    }
    if (!sameSize) {
        SDL_SetTextureScaleMode(target, SDL_ScaleModeNearest);
        // Alpha is always opaque: copying beats blending.
        SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
        if (mount.texture != nullptr) {
            SDL_DestroyTexture(mount.texture);
        }
        mount.texture = target;
        mount.textureWidth = picture->width;
        mount.textureHeight = picture->height;
    }
    mount.uploaded = picture;
    ++uploads_;
    return true;
}

// The pointer refers into mounts_ and is valid only until a view is mounted or unmounted.
ViewCompositor::Mount* ViewCompositor::find(uint64_t mountId) {
    const auto found = std::find_if(mounts_.begin(), mounts_.end(),
                                    [&](const Mount& mount) { return mount.id == mountId; });
    return found == mounts_.end() ? nullptr : &*found;
}

} // namespace vivo
