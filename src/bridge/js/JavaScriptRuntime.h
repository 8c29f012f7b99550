#pragma once

#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "bridge/Value.h"
#include "bridge/ViewPlacement.h"
#include "bridge/js/EventListeners.h"
#include "bridge/js/ModuleObjects.h"
#include "bridge/js/ScriptContext.h"
#include "bridge/js/ScriptReporter.h"
#include "bridge/js/StackMapping.h"
#include "bridge/js/Timers.h"
#include "bridge/js/ValueConversion.h"
#include "bridge/js/ViewMounting.h"

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <string>

namespace vivo {

// A JavaScript engine running the script layer on the script thread, with
// the bridge's native modules, events and views, timers and a console. It
// is created, used and destroyed on the script thread only. console.log and
// its kin write to `output`; console.warn and console.error, uncaught errors
// and unhandled rejections to `errors`.
class JavaScriptRuntime {
  public:
    // `bridge`, `thread` and `placement` (which may be null: views are then
    // created but placed nowhere) must outlive the runtime. `limits` bound
    // what one call carries each way.
    JavaScriptRuntime(ScriptBridge& bridge, ScriptThread& thread, ViewPlacement* placement,
                      std::ostream& output, std::ostream& errors, js::CrossingLimits limits = {});
    // Stops taking the bridge's events; timers and answers still queued are
    // dropped when they come up.
    ~JavaScriptRuntime();
    JavaScriptRuntime(const JavaScriptRuntime&) = delete;
    JavaScriptRuntime& operator=(const JavaScriptRuntime&) = delete;

    // Runs `source` as a script named `sourceUrl`. False when it throws at
    // top level: the error and its stack then go to the error stream. Its
    // completion value goes to `result` when one is given.
    bool evaluate(const std::string& source, const std::string& sourceUrl, Value* result = nullptr);

    // Uncaught errors and unhandled rejections go to `handler` instead of the
    // error stream, with whether the script had mounted a view by then.
    void onFailure(std::function<void(const std::string& report, bool afterViewMounted)> handler);

    // The source map of a script evaluated later as `sourceUrl`: its stacks
    // then name the author's files, lines and columns.
    void addSourceMap(const std::string& sourceUrl, std::string mapText);

    // A top-level failure of evaluate() goes to `handler` instead of the
    // error stream.
    void onEvaluationFailure(std::function<void(const std::string& report)> handler);

    // For a script run again in a new runtime: what the going script's
    // listeners hand over (as text for inheritListeners), and the removal of
    // its views. The modules keep counting its listeners until the new
    // script listens to them, and the events it listened to wait for the new
    // script's listeners, so that none is lost or delivered twice. The going
    // runtime must be destroyed before the new one is made: the bridge hands
    // its events to one listener.
    std::string handOverListeners();
    void inheritListeners(const std::string& handedOver);
    void unmountViews();

    // Uncaught errors and unhandled rejections reported so far.
    int uncaughtErrorCount() const { return reporter_.uncaughtCount(); }

  private:
    // Runs an embedded script, a function expression, and calls it with
    // `arguments`; answers what it answers.
    JSValueRef runEmbedded(const char* source, const char* url,
                           std::initializer_list<JSValueRef> arguments);
    void installUnhandledRejectionReport();

    // Declared first: released after everything that holds its values.
    js::ScriptContext context_;
    js::StackMapping stackMapping_;
    js::ScriptReporter reporter_;
    js::ValueConversion conversion_;
    js::Timers timers_;
    js::ModuleObjects modules_;
    js::ViewMounting views_;
    js::EventListeners events_;
    JSObjectRef hooks_ = nullptr;
};

} // namespace vivo
