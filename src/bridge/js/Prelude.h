#pragma once

namespace vivo::js {

// The script side of the runtime: a function expression taking (native,
// global) that defines NativeModules, NativeEventEmitter, mountView, the
// timers, queueMicrotask and console on `global` from the native functions,
// and answers {dispatchEvent}.
extern const char* const kPrelude;

} // namespace vivo::js
