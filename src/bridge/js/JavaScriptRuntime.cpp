#include "bridge/js/JavaScriptRuntime.h"

#include "bridge/js/JsErrors.h"
#include "bridge/js/JsString.h"
#include "bridge/js/NativeFunction.h"
#include "bridge/js/Prelude.h"
#include "bridge/js/UnhandledRejectionCallback.h"
#include "bridge/js/ValueRefused.h"

#include <stdexcept>

namespace vivo {

JavaScriptRuntime::JavaScriptRuntime(ScriptBridge& bridge, ScriptThread& thread,
                                     ViewPlacement* placement, std::ostream& errors,
                                     js::CrossingLimits limits)
    : reporter_(context_.get(), errors, stackMapping_), conversion_(context_.get(), limits),
      timers_(context_.get(), thread.queue(), reporter_),
      modules_(context_.get(), bridge, conversion_, reporter_),
      views_(context_.get(), bridge, placement),
      events_(context_.get(), bridge, conversion_, reporter_) {
    JSContextRef context = context_.get();
    JSObjectRef native = JSObjectMake(context, nullptr, nullptr);
    reporter_.install(native);
    timers_.install(native);
    modules_.install(native);
    views_.install(native);

    const js::JsString prelude(js::kPrelude);
    const js::JsString preludeUrl("vivo-prelude.js");
    JSValueRef exception = nullptr;
    JSValueRef made =
        JSEvaluateScript(context, prelude.get(), nullptr, preludeUrl.get(), 1, &exception);
    JSValueRef hooks = nullptr;
    if (made != nullptr && JSValueIsObject(context, made)) {
        JSValueRef arguments[2] = {native, context_.global()};
        hooks = js::callFunction(context, JSValueToObject(context, made, nullptr), 2, arguments,
                                 &exception);
    }
    if (hooks == nullptr || !JSValueIsObject(context, hooks)) {
        throw std::logic_error(
            "the script runtime's prelude failed: " +
            (exception != nullptr ? js::toUtf8(context, exception) : std::string("no hooks")));
    }
    JSValueRef dispatch =
        js::getProperty(context, JSValueToObject(context, hooks, nullptr), "dispatchEvent");
    events_.start(JSValueToObject(context, dispatch, nullptr));
    installUnhandledRejectionReport();
}

JavaScriptRuntime::~JavaScriptRuntime() = default;

void JavaScriptRuntime::installUnhandledRejectionReport() {
    JSContextRef context = context_.get();
    JSObjectRef report = js::makeNativeFunction(
        context,
        [this](JSContextRef callContext, size_t count, const JSValueRef arguments[]) -> JSValueRef {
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
    if (exception != nullptr) {
        reporter_.evaluationFailed(exception);
        return false;
    }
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
