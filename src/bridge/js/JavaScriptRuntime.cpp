/*
 * Sets up one script engine and passes work between it and the bridge. The constructor puts native
 * functions on a plain object, then runs the embedded scripts against it; the object the first of
 * them answers is kept in hooks_. Events reach the script through its dispatchEvent, and listeners
 * are handed over through two more of its functions. Scripts evaluated later share the same global
 * object, and what they throw goes to the reporter.
 */
#include "bridge/js/JavaScriptRuntime.h"

#include "bridge/js/EmbeddedScripts.h"
#include "bridge/js/JsErrors.h"
#include "bridge/js/JsString.h"
#include "bridge/js/NativeFunction.h"
#include "bridge/js/UnhandledRejectionCallback.h"
#include "bridge/js/ValueRefused.h"

#include <stdexcept>

namespace vivo {

// Members are built in the order the header declares them, whatever the order written here, so the
// context and the stack mapping exist before the reporter that uses them, and the conversion and
// reporter before the members that take both.
JavaScriptRuntime::JavaScriptRuntime(ScriptBridge& bridge, ScriptThread& thread,
                                     ViewPlacement* placement, std::ostream& output,
                                     std::ostream& errors, js::CrossingLimits limits)
    : reporter_(context_.get(), output, errors, stackMapping_), conversion_(context_.get(), limits),
      timers_(context_.get(), thread.queue(), reporter_),
      modules_(context_.get(), bridge, conversion_, reporter_),
      views_(context_.get(), bridge, placement),
      events_(context_.get(), bridge, conversion_, reporter_) {
    JSContextRef context = context_.get();
    JSObjectRef native = JSObjectMake(context, nullptr, nullptr);
    // All four fill the native object before any embedded script is handed it, so a script can
    // read these functions as soon as it runs.
    reporter_.install(native);
    timers_.install(native);
    modules_.install(native);
    views_.install(native);

    JSValueRef hooks = runEmbedded(js::kPrelude, "vivo-prelude.js", {native, context_.global()});
    // Must run before the console script, which takes its answer as an argument.
    JSValueRef inspection = runEmbedded(js::kInspect, "vivo-inspect.js", {native});
    runEmbedded(js::kConsole, "vivo-console.js", {native, context_.global(), inspection});
    hooks_ = JSValueToObject(context, hooks, nullptr);
    // The collector does not look inside this C++ object, so without the protection the hooks
    // could be freed while hooks_ still points at them. The destructor undoes it once, while the
    // context still exists.
    JSValueProtect(context, hooks_);
    JSValueRef dispatch = js::getProperty(context, hooks_, "dispatchEvent");
    events_.start(JSValueToObject(context, dispatch, nullptr));
    installUnhandledRejectionReport();
}

JavaScriptRuntime::~JavaScriptRuntime() {
    JSValueUnprotect(context_.get(), hooks_);
}

// Answers an empty string when the hook throws, and inheritListeners takes that as nothing to
// inherit.
std::string JavaScriptRuntime::handOverListeners() {
    JSContextRef context = context_.get();
    JSValueRef exception = nullptr;
    JSValueRef handed = js::callFunction(
        context,
        JSValueToObject(context, js::getProperty(context, hooks_, "handOverListeners"), nullptr), 0,
        nullptr, &exception);
    return exception == nullptr && handed != nullptr ? js::toUtf8(context, handed) : "";
}

void JavaScriptRuntime::inheritListeners(const std::string& handedOver) {
    if (handedOver.empty()) {
        return;
    }
    JSContextRef context = context_.get();
    JSValueRef text = js::makeString(context, handedOver);
    // callFunction writes through this pointer, so it must be given even though the outcome is not
    // looked at.
    JSValueRef exception = nullptr;
    js::callFunction(
        context,
        JSValueToObject(context, js::getProperty(context, hooks_, "inheritListeners"), nullptr), 1,
        &text, &exception);
}

void JavaScriptRuntime::unmountViews() {
    views_.unmountAll();
}

void JavaScriptRuntime::onEvaluationFailure(
    std::function<void(const std::string& report)> handler) {
    reporter_.setEvaluationFailureHandler(std::move(handler));
}

JSValueRef JavaScriptRuntime::runEmbedded(const char* source, const char* url,
                                          std::initializer_list<JSValueRef> arguments) {
    JSContextRef context = context_.get();
    const js::JsString text(source);
    const js::JsString sourceUrl(url);
    JSValueRef exception = nullptr;
    JSValueRef made =
        JSEvaluateScript(context, text.get(), nullptr, sourceUrl.get(), 1, &exception);
    JSValueRef answer = nullptr;
    // The source has to evaluate to an object that can be called. Anything else leaves the answer
    // null, which ends in "no answer" below; a function that returns undefined still counts as
    // having answered.
    if (made != nullptr && JSValueIsObject(context, made)) {
        answer = js::callFunction(context, JSValueToObject(context, made, nullptr),
                                  arguments.size(), std::data(arguments), &exception);
    }
    if (exception != nullptr || answer == nullptr) {
        throw std::logic_error(
            std::string("the script runtime's ") + url + " failed: " +
            (exception != nullptr ? js::toUtf8(context, exception) : std::string("no answer")));
    }
    return answer;
}

void JavaScriptRuntime::onFailure(
    std::function<void(const std::string& report, bool afterViewMounted)> handler) {
    reporter_.setFailureHandler([this, handler = std::move(handler)](const std::string& report) {
        // Asked at each report, so the flag tells whether a view had been mounted at that failure,
        // not when the handler was set.
        handler(report, views_.hasMountedAView());
    });
}

void JavaScriptRuntime::installUnhandledRejectionReport() {
    JSContextRef context = context_.get();
    JSObjectRef report = js::makeNativeFunction(
        context,
        [this](JSContextRef callContext, size_t count, const JSValueRef arguments[]) -> JSValueRef {
            // The engine passes the promise first and the reason second; only the reason is
            // reported.
            reporter_.unhandledRejection(count >= 2 ? arguments[1]
                                                    : JSValueMakeUndefined(callContext));
            return nullptr;
        });
    JSGlobalContextSetUnhandledRejectionCallback(context_.get(), report, nullptr);
}

void JavaScriptRuntime::addSourceMap(const std::string& sourceUrl, std::string mapText) {
    stackMapping_.addSourceMap(sourceUrl, std::move(mapText));
}

bool JavaScriptRuntime::evaluate(const std::string& source, const std::string& sourceUrl,
                                 Value* result) {
    const js::JsString script(source);
    const js::JsString url(sourceUrl);
    JSValueRef exception = nullptr;
    JSValueRef completion =
        JSEvaluateScript(context_.get(), script.get(), nullptr, url.get(), 1, &exception);
    // A throw leaves the caller's result untouched.
    if (exception != nullptr) {
        reporter_.evaluationFailed(exception);
        return false;
    }
    // The script has already run by now, so a completion value that cannot be carried over becomes
    // null and the evaluation still counts as a success.
    if (result != nullptr) {
        try {
            *result = conversion_.toNative(completion);
        } catch (const js::ValueConversionError&) {
            *result = nullptr;
        } catch (const js::ValueRefused&) {
            *result = nullptr;
        } catch (const js::ScriptThrew&) {
            *result = nullptr;
        }
    }
    return true;
}

} // namespace vivo
