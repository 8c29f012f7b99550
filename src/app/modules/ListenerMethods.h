#pragma once

#include "bridge/Arguments.h"
#include "bridge/EventEmitter.h"
#include "bridge/MethodRecord.h"

#include <string>
#include <vector>

namespace vivo {

// The listener bookkeeping every event-sending module offers the script layer.
inline std::vector<MethodRecord> listenerMethodRecords() {
    return {{"addListener", "addListener:(string)eventName", MethodKind::fireAndForget},
            {"removeListeners", "removeListeners:(double)count", MethodKind::fireAndForget}};
}

// Runs `methodName` when it is one of listenerMethodRecords(); answers whether
// it was.
inline bool invokeListenerMethod(EventEmitter& module, const std::string& methodName,
                                 const Value& arguments, const Promise& promise) {
    const Arguments read(arguments);
    if (methodName == "addListener") {
        module.addListener(read.string(0));
    } else if (methodName == "removeListeners") {
        module.removeListeners(read.number(0));
    } else {
        return false;
    }
    promise.resolve(nullptr);
    return true;
}

} // namespace vivo
