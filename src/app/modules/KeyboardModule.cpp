/*
 * Links the app window's keys to the game's buttons and to the script. A key event first goes
 * through the button map, which may press or release a button at once, and is then sent as an
 * event if the script listens. The script fills that map through mapButtons. setUp must run before
 * any key arrives here.
 */
#include "app/modules/KeyboardModule.h"

#include "app/modules/ListenerMethods.h"
#include "app/window/WindowObservers.h"
#include "bridge/Arguments.h"
#include "bridge/ModuleRegistry.h"
#include "runtime/VivoZizEzererevRuntime.h"

namespace vivo {

namespace {

const ModuleRegistration<KeyboardModule> keyboardModuleRegistration(KeyboardModule::kModuleName);

} // namespace

KeyboardModule::~KeyboardModule() {
    // A script reloaded or gone leaves no button held by its keys.
    for (const auto& button : buttons_.releaseAll()) {
        VivoZizEzererevRuntime::shared()->setButton(button, false);
    }
}

std::vector<MethodRecord> KeyboardModule::methodRecords() const {
    auto records = listenerMethodRecords();
    records.push_back({"mapButtons", "mapButtons:(NSDictionary)buttonForKeyCode"});
    return records;
}

void KeyboardModule::setUp() {
    // shared_from_this needs a shared_ptr that already owns the module, so this cannot move into
    // the constructor.
    WindowObservers::shared().add(std::static_pointer_cast<KeyboardModule>(shared_from_this()));
}

void KeyboardModule::invoke(const std::string& methodName, const Value& arguments,
                            Promise promise) {
    // Listener calls settle the promise inside the helper, so a true answer must end here.
    if (invokeListenerMethod(*this, methodName, arguments, promise)) {
        return;
    }
    if (methodName == "mapButtons") {
        mapButtons(arguments, promise);
    } else {
        rejectUnknownMethod(methodName, promise);
    }
}

void KeyboardModule::mapButtons(const Value& arguments, const Promise& promise) {
    std::string error;
    auto buttons = KeyButtonMap::fromRecord(Arguments(arguments).at(0), &error);
    // A record that cannot be read rejects before replace, so the earlier map stays in force.
    if (!buttons) {
        promise.reject("E_INVALID", error);
        return;
    }
    buttons_.replace(std::move(*buttons));
    promise.resolve(nullptr);
}

void KeyboardModule::keyChanged(const KeyEvent& key) {
    // Before the script hears of it: the game's next frame has it.
    if (const auto change = buttons_.changeFor(key)) {
        VivoZizEzererevRuntime::shared()->setButton(change->button, change->pressed);
    }
    // Mapped buttons work even with no listener, since only the event depends on the count.
    if (listenerCount() > 0) {
        sendEvent(key.pressed ? "keyDown" : "keyUp",
                  {{"keyCode", key.keyCode}, {"key", key.key}, {"repeat", key.repeat}});
    }
}

} // namespace vivo
