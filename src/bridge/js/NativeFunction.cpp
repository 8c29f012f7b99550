/*
 * Lets the engine call C++ callbacks as script functions, and wraps the engine's property and call
 * functions for C++ callers. Each function object owns a heap-allocated callback from
 * makeNativeFunction until its finalizer; callNative runs it and translates its exceptions.
 */
#include "bridge/js/NativeFunction.h"

#include "bridge/js/JsErrors.h"
#include "bridge/js/JsString.h"
#include "bridge/js/ValueConversion.h"

namespace vivo::js {

namespace {

NativeCallback* callbackOf(JSObjectRef function) {
    return static_cast<NativeCallback*>(JSObjectGetPrivate(function));
}

JSValueRef callNative(JSContextRef context, JSObjectRef function, JSObjectRef, size_t count,
                      const JSValueRef arguments[], JSValueRef* exception) {
    // A C++ exception must not unwind through the engine's frames, so it is turned into a script
    // exception here. The specific types come before std::exception, which would otherwise catch
    // them and lose the TypeError or the script's own thrown value.
    try {
        JSValueRef answer = (*callbackOf(function))(context, count, arguments);
        return answer != nullptr ? answer : JSValueMakeUndefined(context);
    } catch (const ScriptThrew& error) {
        *exception = error.thrown();
    } catch (const ScriptTypeError& error) {
        *exception = makeError(context, "TypeError", error.what());
    } catch (const ValueConversionError& error) {
        *exception = makeError(context, "TypeError", error.what());
    } catch (const std::exception& error) {
        *exception = makeError(context, "Error", error.what());
    }
    return nullptr;
}

// Called by the engine when the function object is destroyed, which may be long after its last
// use.
void finalizeNative(JSObjectRef function) {
    delete callbackOf(function);
}

// One class for every native function: the callback rides in the object's
// private slot, so each function carries its own state.
JSClassRef nativeFunctionClass() {
    // Created on first use and kept for the life of the process.
    static const JSClassRef shared = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "NativeFunction";
        definition.callAsFunction = callNative;
        definition.finalize = finalizeNative;
        return JSClassCreate(&definition);
    }();
    return shared;
}

} // namespace

JSObjectRef makeNativeFunction(JSContextRef context, NativeCallback callback) {
    return JSObjectMake(context, nativeFunctionClass(), new NativeCallback(std::move(callback)));
}

void setProperty(JSContextRef context, JSObjectRef object, const char* name, JSValueRef value) {
    const JsString key(name);
    JSObjectSetProperty(context, object, key.get(), value, kJSPropertyAttributeNone, nullptr);
}

JSValueRef getProperty(JSContextRef context, JSObjectRef object, const char* name) {
    const JsString key(name);
    return JSObjectGetProperty(context, object, key.get(), nullptr);
}

JSValueRef callFunction(JSContextRef context, JSObjectRef function, size_t count,
                        const JSValueRef arguments[], JSValueRef* exception) {
    *exception = nullptr;
    // Null afterwards means the function threw; a function that returns nothing gives undefined
    // instead.
    JSValueRef answer =
        JSObjectCallAsFunction(context, function, nullptr, count, arguments, exception);
    return *exception != nullptr ? nullptr : answer;
}

} // namespace vivo::js
