#pragma once

namespace vivo::js {

// The script side of the runtime: a function expression taking (native,
// global) that defines NativeModules, NativeEventEmitter, mountView, the
// timers, queueMicrotask and console on `global` from the native functions,
// and answers {dispatchEvent}. Its text is bridge/js/Prelude.js, which the
// build embeds.
extern const char* const kPrelude;

} // namespace vivo::js
