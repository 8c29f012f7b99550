#pragma once

namespace vivo {

// Whether the app is in front of the user: "active" while its window has the
// focus and is not minimised, else "background".
enum class AppState { active, background };

inline const char* appStateName(AppState state) {
    return state == AppState::active ? "active" : "background";
}

} // namespace vivo
