/*
 * Turns key events into button presses and releases under a map that scripts can replace.
 * fromRecord checks a script's record and builds a map, replace installs it, and changeFor
 * consults it on a press. Keys that are down are kept apart from the map, with the button each one
 * pressed, so replacing the map leaves them alone. One mutex guards both.
 */
#include "app/modules/KeyButtonMap.h"

#include "frame/InputState.h"

#include <charconv>

namespace vivo {

std::optional<KeyButtonMap::Buttons> KeyButtonMap::fromRecord(const Value& record,
                                                              std::string* error) {
    // The error pointer is written without a test on each refusal, so callers must pass a valid
    // one.
    if (!record.is_object()) {
        *error = "mapButtons takes a record of key codes to button names";
        return std::nullopt;
    }
    Buttons buttons;
    for (const auto& [code, button] : record.items()) {
        int64_t keyCode = 0;
        const auto [end, failure] =
            std::from_chars(code.data(), code.data() + code.size(), keyCode);
        // The whole text must be a number: "12a" stops short of the end, an empty key or an
        // overflow sets the failure, and "-1" parses but is negative.
        if (failure != std::errc() || end != code.data() + code.size() || keyCode < 0) {
            *error = "not a key code: \"" + code + "\"";
            return std::nullopt;
        }
        if (!button.is_string() || !joypadIdForButtonName(button.get<std::string>())) {
            *error = "not a button name for key " + code + ": " + button.dump();
            return std::nullopt;
        }
        buttons[keyCode] = button.get<std::string>();
    }
    return buttons;
}

void KeyButtonMap::replace(Buttons buttons) {
    std::lock_guard guard(lock_);
    buttons_ = std::move(buttons);
}

std::optional<KeyButtonMap::Change> KeyButtonMap::changeFor(const KeyEvent& key) {
    // Auto-repeat changes nothing, as the key is already down.
    if (key.repeat) {
        return std::nullopt;
    }
    std::lock_guard guard(lock_);
    if (key.pressed) {
        const auto button = buttons_.find(key.keyCode);
        if (button == buttons_.end()) {
            return std::nullopt;
        }
        // Remembers the button as mapped now, so the later release names the same one even if the
        // map has changed.
        held_[key.keyCode] = button->second;
        return Change{button->second, true};
    }
    const auto held = held_.find(key.keyCode);
    if (held == held_.end()) {
        return std::nullopt;
    }
    // The name is moved out before the erase, and the key must be gone before the loop or it would
    // find itself. With keys 4 and 5 both holding "a", releasing 4 reports nothing and releasing 5
    // then reports the release.
    Change release{std::move(held->second), false};
    held_.erase(held);
    // Another key held down still presses it.
    for (const auto& [code, button] : held_) {
        if (button == release.button) {
            return std::nullopt;
        }
    }
    return release;
}

std::vector<std::string> KeyButtonMap::releaseAll() {
    std::lock_guard guard(lock_);
    std::vector<std::string> released;
    for (auto& [code, button] : held_) {
        // One entry per held key, so a button held by two keys is listed twice. Later releases of
        // these keys find nothing and report nothing.
        released.push_back(std::move(button));
    }
    held_.clear();
    return released;
}

} // namespace vivo
