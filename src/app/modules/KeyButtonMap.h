#pragma once

#include "app/window/WindowObserver.h"
#include "bridge/Value.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vivo {

// The game buttons the script has given keys: the window's keys press them
// on the main thread, with no trip through the script. Filled from the
// script's thread, read on the main thread.
class KeyButtonMap {
  public:
    using Buttons = std::map<int64_t, std::string>; // key code → button name

    // The script's record of key codes (decimal text) to button names; none,
    // with the reason in `error`, when a code or a name is not one.
    static std::optional<Buttons> fromRecord(const Value& record, std::string* error);

    void replace(Buttons buttons);

    // A button and whether to press it, for a key that presses or releases
    // one. A key held while the map changed still releases what it pressed;
    // a button stays down while any key that pressed it is held.
    struct Change {
        std::string button;
        bool pressed;
    };
    std::optional<Change> changeFor(const KeyEvent& key);

    // The buttons keys still hold, let go of, as when the map goes away.
    std::vector<std::string> releaseAll();

  private:
    std::mutex lock_;
    Buttons buttons_;
    Buttons held_; // keys down now, with the button each pressed
};

} // namespace vivo
