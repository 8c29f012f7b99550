#pragma once

#include "app/modules/KeyButtonMap.h"
#include "app/window/WindowObserver.h"
#include "bridge/EventEmitter.h"

#include <string>
#include <vector>

namespace vivo {

// The app window's keys for the script layer: "keyDown" and "keyUp" with
// {keyCode, key, repeat}, keyCode being libretro's code for the key; and
// "mapButtons", keys that press the game's buttons without the script.
class KeyboardModule : public EventEmitter, public WindowObserver {
  public:
    ~KeyboardModule() override;

    static constexpr const char* kModuleName = "Keyboard";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    // Made and set up on the main thread.
    static constexpr bool kRequiresMainQueueSetup = true;
    bool requiresMainQueueSetup() const override { return kRequiresMainQueueSetup; }
    void setUp() override;
    std::vector<std::string> supportedEvents() const override { return {"keyDown", "keyUp"}; }
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;

    void keyChanged(const KeyEvent& key) override;

  private:
    void mapButtons(const Value& arguments, const Promise& promise);

    KeyButtonMap buttons_;
};

} // namespace vivo
