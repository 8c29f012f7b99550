/*
 * Passes events from the bridge's modules to one script function, which stays protected from
 * garbage collection from start() until destruction. Each event becomes three script arguments:
 * module name, event name and converted body.
 */
#include "bridge/js/EventListeners.h"

#include "bridge/js/JsString.h"
#include "bridge/js/ScriptReporter.h"
#include "bridge/js/ValueConversion.h"

namespace vivo::js {

EventListeners::EventListeners(JSContextRef context, ScriptBridge& bridge,
                               const ValueConversion& conversion, ScriptReporter& reporter)
    : context_(context), bridge_(bridge), conversion_(conversion), reporter_(reporter) {}

EventListeners::~EventListeners() {
    bridge_.setEventListener(nullptr);
    if (dispatch_ != nullptr) {
        JSValueUnprotect(context_, dispatch_);
    }
}

void EventListeners::start(JSObjectRef dispatch) {
    dispatch_ = dispatch;
    JSValueProtect(context_, dispatch_);
    bridge_.setEventListener(
        [this, alive = std::weak_ptr<int>(lifetime_)](const ScriptEvent& event) {
            // The bridge copies the listener before calling it, so a copy can still run after the
            // destructor has cleared it; the expired pointer keeps it from touching a destroyed
            // `this`.
            if (!alive.expired()) {
                deliver(event);
            }
        });
}

void EventListeners::deliver(const ScriptEvent& event) {
    JSValueRef arguments[3] = {makeString(context_, event.moduleName),
                               makeString(context_, event.eventName),
                               conversion_.toScript(event.body)};
    reporter_.call(dispatch_, 3, arguments);
}

} // namespace vivo::js
