#include "app/modules/KeyboardModule.h"

#include "app/modules/ListenerMethods.h"
#include "app/window/WindowObservers.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<KeyboardModule> keyboardModuleRegistration(KeyboardModule::kModuleName);

} // namespace

std::vector<MethodRecord> KeyboardModule::methodRecords() const {
    return listenerMethodRecords();
}

void KeyboardModule::setUp() {
    WindowObservers::shared().add(std::static_pointer_cast<KeyboardModule>(shared_from_this()));
}

void KeyboardModule::invoke(const std::string& methodName, const Value& arguments,
                            Promise promise) {
    if (!invokeListenerMethod(*this, methodName, arguments, promise)) {
        rejectUnknownMethod(methodName, promise);
    }
}

void KeyboardModule::keyChanged(const KeyEvent& key) {
    if (listenerCount() > 0) {
        sendEvent(key.pressed ? "keyDown" : "keyUp",
                  {{"keyCode", key.keyCode}, {"key", key.key}, {"repeat", key.repeat}});
    }
}

} // namespace vivo
