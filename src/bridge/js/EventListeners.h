#pragma once

#include "bridge/ScriptBridge.h"

#include <JavaScriptCore/JavaScript.h>

#include <memory>

namespace vivo::js {

class ScriptReporter;
class ValueConversion;

// Hands the bridge's events to the script: each one goes to the prelude's
// dispatcher, which calls the listeners registered for that module and
// event (and drops the event when there are none).
class EventListeners {
  public:
    EventListeners(JSContextRef context, ScriptBridge& bridge, const ValueConversion& conversion,
                   ScriptReporter& reporter);
    // Stops taking the bridge's events.
    ~EventListeners();
    EventListeners(const EventListeners&) = delete;
    EventListeners& operator=(const EventListeners&) = delete;

    // `dispatch` is called with (moduleName, eventName, body).
    void start(JSObjectRef dispatch);

  private:
    void deliver(const ScriptEvent& event);

    JSContextRef context_;
    ScriptBridge& bridge_;
    const ValueConversion& conversion_;
    ScriptReporter& reporter_;
    JSObjectRef dispatch_ = nullptr;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace vivo::js
