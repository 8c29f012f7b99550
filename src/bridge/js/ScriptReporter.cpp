/*
 * Turns values the script throws into text reports and sends them to a handler or the error
 * stream. Uncaught errors and rejections are counted and share one path through failed, while
 * evaluation failures take their own handler and leave the count alone. describeThrown words each
 * report with the shared stack mapping, so source maps added before an error show up in it.
 * install gives the script the same operations as native functions; several capture this, so the
 * reporter must outlive any script that can still call them.
 */
#include "bridge/js/ScriptReporter.h"

#include "bridge/js/JsErrors.h"
#include "bridge/js/JsString.h"
#include "bridge/js/NativeFunction.h"

#include <chrono>
#include <ostream>

namespace vivo::js {

ScriptReporter::ScriptReporter(JSContextRef context, std::ostream& output, std::ostream& errors,
                               StackMapping& mapping)
    : context_(context), output_(output), errors_(errors), mapping_(mapping) {}

// Only the exact word "out" selects the output stream; any other word goes to the error stream.
// The flush after each write makes the text appear at once instead of waiting in a buffer.
void ScriptReporter::consoleWrite(const std::string& stream, const std::string& text) {
    std::ostream& to = stream == "out" ? output_ : errors_;
    to << text << std::flush;
}

void ScriptReporter::uncaught(JSValueRef thrown) {
    ++uncaughtCount_;
    failed("Uncaught " + describeThrown(context_, thrown, mapping_));
}

void ScriptReporter::unhandledRejection(JSValueRef reason) {
    ++uncaughtCount_;
    failed("Unhandled promise rejection: " + describeThrown(context_, reason, mapping_));
}

// Shares neither the count nor the handler of uncaught, so a script that fails to load can be told
// apart from one that fails while running.
void ScriptReporter::evaluationFailed(JSValueRef thrown) {
    auto report = describeThrown(context_, thrown, mapping_);
    if (evaluationFailureHandler_) {
        evaluationFailureHandler_(report);
    } else {
        writeLine(report);
    }
}

void ScriptReporter::call(JSObjectRef function, size_t count, const JSValueRef arguments[]) {
    JSValueRef exception = nullptr;
    // The answer is dropped and `exception` alone decides whether the call failed. The error ends
    // here as a report, so callers such as a timer carry on after a callback throws.
    callFunction(context_, function, count, arguments, &exception);
    if (exception != nullptr) {
        uncaught(exception);
    }
}

// A handler replaces the error stream rather than adding to it: once one is set, nothing is
// written here.
void ScriptReporter::failed(const std::string& report) {
    if (failureHandler_) {
        failureHandler_(report);
    } else {
        writeLine(report);
    }
}

void ScriptReporter::writeLine(const std::string& line) {
    errors_ << line << '\n' << std::flush;
}

void ScriptReporter::install(JSObjectRef native) {
    setProperty(context_, native, "write",
                makeNativeFunction(context_,
                                   [this](JSContextRef context, size_t count,
                                          const JSValueRef arguments[]) -> JSValueRef {
                                       if (count >= 2) {
                                           consoleWrite(toUtf8(context, arguments[0]),
                                                        toUtf8(context, arguments[1]));
                                       }
                                       return nullptr;
                                   }));
    // Milliseconds on a clock that never steps back, for console.time.
    setProperty(context_, native, "now",
                makeNativeFunction(
                    context_, [](JSContextRef context, size_t, const JSValueRef[]) -> JSValueRef {
                        // Converting to a double count of milliseconds keeps the fraction: 1500250
                        // microseconds become 1500.25. The clock's starting point is arbitrary, so
                        // only the difference between two readings means anything.
                        const std::chrono::duration<double, std::milli> now =
                            std::chrono::steady_clock::now().time_since_epoch();
                        return JSValueMakeNumber(context, now.count());
                    }));
    setProperty(
        context_, native, "describeError",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                if (count < 1) {
                    return nullptr;
                }
                // Uses the same wording and mapping as uncaught, so an error the script prints
                // itself reads like a reported one.
                return makeString(context, describeThrown(context, arguments[0], mapping_));
            }));
    // A stack text with the frames of mapped scripts at their source places.
    setProperty(
        context_, native, "mapStack",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                // A value that is not a string is turned away here rather than converted to text.
                if (count < 1 || !JSValueIsString(context, arguments[0])) {
                    return nullptr;
                }
                return makeString(context, mapping_.mapStack(toUtf8(context, arguments[0])));
            }));
    setProperty(context_, native, "reportUncaught",
                makeNativeFunction(context_,
                                   [this](JSContextRef context, size_t count,
                                          const JSValueRef arguments[]) -> JSValueRef {
                                       // With no argument the failure is still counted and
                                       // reported, as a thrown undefined.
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
