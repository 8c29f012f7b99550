#include "bridge/js/ScriptReporter.h"

#include "bridge/js/JsErrors.h"
#include "bridge/js/JsString.h"
#include "bridge/js/NativeFunction.h"

#include <ostream>

namespace vivo::js {

ScriptReporter::ScriptReporter(JSContextRef context, std::ostream& errors, StackMapping& mapping)
    : context_(context), errors_(errors), mapping_(mapping) {}

void ScriptReporter::consoleLine(const std::string& level, const std::string& text) {
    writeLine("[" + level + "] " + text);
}

void ScriptReporter::uncaught(JSValueRef thrown) {
    ++uncaughtCount_;
    writeLine("Uncaught " + describeThrown(context_, thrown, mapping_));
}

void ScriptReporter::unhandledRejection(JSValueRef reason) {
    ++uncaughtCount_;
    writeLine("Unhandled promise rejection: " + describeThrown(context_, reason, mapping_));
}

void ScriptReporter::evaluationFailed(JSValueRef thrown) {
    writeLine(describeThrown(context_, thrown, mapping_));
}

void ScriptReporter::call(JSObjectRef function, size_t count, const JSValueRef arguments[]) {
    JSValueRef exception = nullptr;
    callFunction(context_, function, count, arguments, &exception);
    if (exception != nullptr) {
        uncaught(exception);
    }
}

void ScriptReporter::writeLine(const std::string& line) {
    errors_ << line << '\n' << std::flush;
}

void ScriptReporter::install(JSObjectRef native) {
    setProperty(context_, native, "print",
                makeNativeFunction(context_,
                                   [this](JSContextRef context, size_t count,
                                          const JSValueRef arguments[]) -> JSValueRef {
                                       if (count >= 2) {
                                           consoleLine(toUtf8(context, arguments[0]),
                                                       toUtf8(context, arguments[1]));
                                       }
                                       return nullptr;
                                   }));
    setProperty(
        context_, native, "describeError",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                if (count < 1) {
                    return nullptr;
                }
                return makeString(context, describeThrown(context, arguments[0], mapping_));
            }));
    // A stack text with the frames of mapped scripts at their source places.
    setProperty(
        context_, native, "mapStack",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                if (count < 1 || !JSValueIsString(context, arguments[0])) {
                    return nullptr;
                }
                return makeString(context, mapping_.mapStack(toUtf8(context, arguments[0])));
            }));
    setProperty(context_, native, "reportUncaught",
                makeNativeFunction(context_,
                                   [this](JSContextRef context, size_t count,
                                          const JSValueRef arguments[]) -> JSValueRef {
                                       uncaught(count >= 1 ? arguments[0]
                                                           : JSValueMakeUndefined(context));
                                       return nullptr;
                                   }));
    setProperty(
        context_, native, "reportUnhandledRejection",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                unhandledRejection(count >= 1 ? arguments[0] : JSValueMakeUndefined(context));
                return nullptr;
            }));
}

} // namespace vivo::js
