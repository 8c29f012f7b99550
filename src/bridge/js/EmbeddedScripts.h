#pragma once

namespace vivo::js {

// The script side of the runtime, embedded by the build from the .js files
// of the same names. Each is a function expression:
// Prelude (native, global) defines NativeModules, NativeEventEmitter,
// mountView, fetch, the timers and queueMicrotask on `global` from the native
// functions, and answers {dispatchEvent};
// Inspect (native) answers {inspect, format}, util's two as Node has them;
// Console (native, global, {inspect, format}) defines console on `global`.
extern const char* const kPrelude;
extern const char* const kInspect;
extern const char* const kConsole;

} // namespace vivo::js
