#pragma once

#include "bridge/ViewPlacement.h"

#include <SDL_rect.h>

#include <cmath>

namespace vivo {

// The whole pixels a rectangle covers: each edge rounded to the nearest pixel,
// so neighbouring rectangles neither overlap nor leave a gap.
inline SDL_Rect pixelRect(double x, double y, double width, double height) {
    const auto left = static_cast<int>(std::lround(x));
    const auto top = static_cast<int>(std::lround(y));
    const auto right = static_cast<int>(std::lround(x + width));
    const auto bottom = static_cast<int>(std::lround(y + height));
    return {left, top, right - left, bottom - top};
}

inline SDL_Rect pixelRect(const ViewFrame& frame) {
    return pixelRect(frame.x, frame.y, frame.width, frame.height);
}

} // namespace vivo
