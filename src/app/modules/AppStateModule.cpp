/*
 * Passes changes of the app's state from the window side to script listeners. Setup adds the
 * module to the shared window observers, whose notifications become "change" events; the constant
 * gives the state to a script that has not yet seen an event.
 */
#include "app/modules/AppStateModule.h"

#include "app/modules/ListenerMethods.h"
#include "app/window/DesktopWindow.h"
#include "app/window/WindowObservers.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<AppStateModule> appStateModuleRegistration(AppStateModule::kModuleName);

} // namespace

std::vector<MethodRecord> AppStateModule::methodRecords() const {
    return listenerMethodRecords();
}

void AppStateModule::setUp() {
    // Done here and not in a constructor, because shared_from_this() needs a shared pointer that
    // already owns the module.
    WindowObservers::shared().add(std::static_pointer_cast<AppStateModule>(shared_from_this()));
}

Value AppStateModule::constants() const {
    return {{"currentState", appStateName(DesktopWindow::currentAppState())}};
}

void AppStateModule::invoke(const std::string& methodName, const Value& arguments,
                            Promise promise) {
    if (!invokeListenerMethod(*this, methodName, arguments, promise)) {
        rejectUnknownMethod(methodName, promise);
    }
}

void AppStateModule::appStateChanged(AppState state) {
    if (listenerCount() > 0) {
        sendEvent("change", appStateName(state));
    }
}

} // namespace vivo
