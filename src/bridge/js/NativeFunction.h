#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <functional>

namespace vivo::js {

// The body of a script-callable native function. It may throw
// ScriptTypeError, ScriptError, ValueConversionError or any std::exception:
// the script sees the matching error thrown at the call; ScriptThrew throws
// the script's own value on.
using NativeCallback =
    std::function<JSValueRef(JSContextRef context, size_t count, const JSValueRef arguments[])>;

// A function object the script can call that runs `callback`.
JSObjectRef makeNativeFunction(JSContextRef context, NativeCallback callback);

// Sets `object[name] = value`.
void setProperty(JSContextRef context, JSObjectRef object, const char* name, JSValueRef value);
JSValueRef getProperty(JSContextRef context, JSObjectRef object, const char* name);

// Calls `function` with no `this`; answers null and fills `exception` when it
// throws.
JSValueRef callFunction(JSContextRef context, JSObjectRef function, size_t count,
                        const JSValueRef arguments[], JSValueRef* exception);

} // namespace vivo::js
