#pragma once

#include <JavaScriptCore/JavaScript.h>

// The engine library exports this, but only a header it does not install
// declares it. `function` is called with (promise, reason) for each rejected
// promise that still has no handler once the microtasks have drained.
extern "C" JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef context,
                                                                       JSObjectRef function,
                                                                       JSValueRef* exception);
