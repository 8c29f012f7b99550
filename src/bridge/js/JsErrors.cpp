/*
 * Carries errors between the script and native code, and turns thrown values into report text.
 * ScriptThrew holds a script's own exception while C++ unwinds, makeError builds a new script
 * error from a native message, and describeThrown reads a thrown value's properties without
 * letting a throwing getter disturb the report.
 */
#include "bridge/js/JsErrors.h"

#include "bridge/js/JsString.h"

#include <sstream>

namespace vivo::js {

namespace {

// Null means that reading threw. A property that is merely absent comes back as undefined, which
// is not null, so callers test the type as well.
JSValueRef property(JSContextRef context, JSObjectRef object, const char* name) {
    const JsString key(name);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(context, object, key.get(), &exception);
    return exception != nullptr ? nullptr : value;
}

} // namespace

ScriptThrew::ScriptThrew(JSContextRef context, JSValueRef thrown)
    : context_(context), thrown_(thrown) {
    JSValueProtect(context_, thrown_);
}

// Protection is counted: each copy adds its own, to match the one its destructor takes away. A
// memberwise copy would release the value twice.
ScriptThrew::ScriptThrew(const ScriptThrew& other) : ScriptThrew(other.context_, other.thrown_) {}

ScriptThrew::~ScriptThrew() {
    JSValueUnprotect(context_, thrown_);
}

JSObjectRef makeError(JSContextRef context, const char* constructorName,
                      const std::string& message) {
    JSValueRef exception = nullptr;
    JSValueRef argument = makeString(context, message);
    // Looked up at call time, so a script that has replaced or removed the constructor affects
    // this; the plain Error below then still carries the message when no object could be made.
    JSValueRef constructor = property(context, JSContextGetGlobalObject(context), constructorName);
    if (constructor != nullptr && JSValueIsObject(context, constructor)) {
        JSObjectRef made = JSObjectCallAsConstructor(
            context, JSValueToObject(context, constructor, nullptr), 1, &argument, &exception);
        if (made != nullptr) {
            return made;
        }
    }
    return JSObjectMakeError(context, 1, &argument, nullptr);
}

std::string describeThrown(JSContextRef context, JSValueRef thrown, StackMapping& mapping) {
    std::string text = toUtf8(context, thrown);
    // A thrown primitive has no place to show: throw "boom" is reported as just boom.
    if (!JSValueIsObject(context, thrown)) {
        return text;
    }
    JSObjectRef object = JSValueToObject(context, thrown, nullptr);
    JSValueRef stack = property(context, object, "stack");
    if (stack != nullptr && JSValueIsString(context, stack)) {
        std::istringstream frames(toUtf8(context, stack));
        std::string frame;
        // Blank lines in the stack are skipped, so "a", an empty line and "b" give two "at" lines.
        while (std::getline(frames, frame)) {
            if (!frame.empty()) {
                text += "\n    at " + mapping.describeFrame(frame);
            }
        }
        return text;
    }
    JSValueRef sourceUrl = property(context, object, "sourceURL");
    JSValueRef line = property(context, object, "line");
    if (sourceUrl != nullptr && JSValueIsString(context, sourceUrl) && line != nullptr &&
        JSValueIsNumber(context, line)) {
        const std::string url = toUtf8(context, sourceUrl);
        JSValueRef column = property(context, object, "column");
        const auto position =
            column != nullptr && JSValueIsNumber(context, column)
                ? mapping.originalPosition(
                      url, static_cast<int>(JSValueToNumber(context, line, nullptr)),
                      static_cast<int>(JSValueToNumber(context, column, nullptr)))
                : std::nullopt;
        text += "\n    at " + (position ? position->source + ":" + std::to_string(position->line) +
                                              ":" + std::to_string(position->column)
                                        : url + ":" + toUtf8(context, line));
    }
    return text;
}

} // namespace vivo::js
