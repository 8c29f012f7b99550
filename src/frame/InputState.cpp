/*
 * Maps button names to joypad ids and stores the button and key states that the core's queries
 * read. A report that alters a state goes on to inputChanged, which numbers it and, while the
 * display link is live, tells the link on the main thread unless a frame step has already begun
 * since.
 */
#include "frame/InputState.h"

#include "libretro/libretro.h"
#include "platform/display/DisplayLink.h"
#include "platform/loop/MainQueue.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <array>
#include <utility>

namespace vivo {

namespace {

// "l1" is a second name for L; R has the single name "r".
constexpr std::array<std::pair<std::string_view, unsigned>, 17> kButtonNames{{
    {"a", RETRO_DEVICE_ID_JOYPAD_A},
    {"b", RETRO_DEVICE_ID_JOYPAD_B},
    {"x", RETRO_DEVICE_ID_JOYPAD_X},
    {"y", RETRO_DEVICE_ID_JOYPAD_Y},
    {"l", RETRO_DEVICE_ID_JOYPAD_L},
    {"l1", RETRO_DEVICE_ID_JOYPAD_L},
    {"r", RETRO_DEVICE_ID_JOYPAD_R},
    {"l2", RETRO_DEVICE_ID_JOYPAD_L2},
    {"r2", RETRO_DEVICE_ID_JOYPAD_R2},
    {"l3", RETRO_DEVICE_ID_JOYPAD_L3},
    {"r3", RETRO_DEVICE_ID_JOYPAD_R3},
    {"up", RETRO_DEVICE_ID_JOYPAD_UP},
    {"down", RETRO_DEVICE_ID_JOYPAD_DOWN},
    {"left", RETRO_DEVICE_ID_JOYPAD_LEFT},
    {"right", RETRO_DEVICE_ID_JOYPAD_RIGHT},
    {"start", RETRO_DEVICE_ID_JOYPAD_START},
    {"select", RETRO_DEVICE_ID_JOYPAD_SELECT},
}};

} // namespace

std::optional<unsigned> joypadIdForButtonName(std::string_view name) {
    for (const auto& [known, id] : kButtonNames) {
        if (known == name) {
            return id;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> joypadButtonNames() {
    std::vector<std::string_view> names;
    for (const auto& [name, id] : kButtonNames) {
        names.push_back(name);
    }
    return names;
}

void VivoZizEzererevRuntime::setButton(const std::string& name, bool pressed) {
    const auto id = joypadIdForButtonName(name);
    if (!id) {
        return;
    }
    // Each id is one bit, so START, id 3, has the mask 8. The atomic update returns the bits from
    // before, which shows whether this call altered anything. Names with the same id share a bit:
    // releasing "l1" also releases "l".
    const uint32_t bit = uint32_t{1} << *id;
    const uint32_t before = pressed ? joypadStates_.fetch_or(bit, std::memory_order_release)
                                    : joypadStates_.fetch_and(~bit, std::memory_order_release);
    if (((before & bit) != 0) != pressed) {
        inputChanged();
    }
}

void VivoZizEzererevRuntime::setKeyboardKey(int64_t key, bool pressed) {
    // Must be read before set overwrites it; a repeated report of a held key then counts as no
    // change.
    const bool changed = keyboardStates_.pressed(key) != pressed;
    keyboardStates_.set(key, pressed);
    if (changed) {
        inputChanged();
    }
}

void VivoZizEzererevRuntime::inputChanged() {
    // Callers store the state first, so a step that sees this number also finds the new state.
    // With the count at 4 this change is number 5, and once stepFrame has copied 5 or more into
    // inputChangesRun_, the link need not be told.
    const uint64_t change = inputChanges_.fetch_add(1) + 1;
    if (!displayLinkLive_.load(std::memory_order_acquire)) {
        return;
    }
    // The link lives on the main thread; the runtime may be gone by the time
    // the task runs there, and a tick since may already have run with it.
    MainQueue::main().async([weakSelf = weak_from_this(), change] {
        const auto self = weakSelf.lock();
        if (self && self->displayLink_ && self->inputChangesRun_ < change) {
            self->displayLink_->inputArrived();
        }
    });
}

} // namespace vivo
