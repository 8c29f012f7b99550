#pragma once

#include "bridge/js/StackMapping.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <iosfwd>
#include <string>

namespace vivo::js {

// The runtime's error stream: console lines, uncaught errors and unhandled
// promise rejections, one report each, counted.
class ScriptReporter {
  public:
    // `mapping` must outlive the reporter.
    ScriptReporter(JSContextRef context, std::ostream& errors, StackMapping& mapping);

    // "[level] text".
    void consoleLine(const std::string& level, const std::string& text);
    void uncaught(JSValueRef thrown);
    void unhandledRejection(JSValueRef reason);
    // A top-level failure of a script being evaluated; not counted.
    void evaluationFailed(JSValueRef thrown);

    // Calls `function`, reporting what it throws as uncaught.
    void call(JSObjectRef function, size_t count, const JSValueRef arguments[]);

    int uncaughtCount() const { return uncaughtCount_; }

    // Installs print, describeError, mapStack, reportUncaught and
    // reportUnhandledRejection on the prelude's native object.
    void install(JSObjectRef native);

  private:
    void writeLine(const std::string& line);

    JSContextRef context_;
    std::ostream& errors_;
    StackMapping& mapping_;
    int uncaughtCount_ = 0;
};

} // namespace vivo::js
