#pragma once

#include "bridge/js/StackMapping.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

namespace vivo::js {

// The runtime's output: console text to `output` or `errors` as the console
// chooses, uncaught errors and unhandled promise rejections to `errors`, one
// report each, counted.
class ScriptReporter {
  public:
    // `mapping` must outlive the reporter.
    ScriptReporter(JSContextRef context, std::ostream& output, std::ostream& errors,
                   StackMapping& mapping);

    // `stream` is "out" or "err"; `text` is written as it is.
    void consoleWrite(const std::string& stream, const std::string& text);
    // Takes uncaught errors and unhandled rejections, as reported, instead of
    // the error stream.
    using FailureHandler = std::function<void(const std::string& report)>;
    void setFailureHandler(FailureHandler handler) { failureHandler_ = std::move(handler); }

    void setEvaluationFailureHandler(FailureHandler handler) {
        evaluationFailureHandler_ = std::move(handler);
    }

    void uncaught(JSValueRef thrown);
    void unhandledRejection(JSValueRef reason);
    // A top-level failure of a script being evaluated; not counted.
    void evaluationFailed(JSValueRef thrown);

    // Calls `function`, reporting what it throws as uncaught.
    void call(JSObjectRef function, size_t count, const JSValueRef arguments[]);

    int uncaughtCount() const { return uncaughtCount_; }

    // Installs write, now, describeError, mapStack, reportUncaught and
    // reportUnhandledRejection on the scripts' native object.
    void install(JSObjectRef native);

  private:
    void writeLine(const std::string& line);
    void failed(const std::string& report);

    JSContextRef context_;
    std::ostream& output_;
    std::ostream& errors_;
    StackMapping& mapping_;
    int uncaughtCount_ = 0;
    FailureHandler failureHandler_;
    FailureHandler evaluationFailureHandler_;
};

} // namespace vivo::js
