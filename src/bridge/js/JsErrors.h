#pragma once

#include "bridge/js/StackMapping.h"

#include <JavaScriptCore/JavaScript.h>

#include <stdexcept>
#include <string>

namespace vivo::js {

// Thrown by native code that serves a script call; the script sees a
// TypeError (or an Error) with the same message.
class ScriptTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A script exception met while native code read a script value (a getter
// that throws); the call throws it on, as the script threw it. Keeps the
// thrown value from the collector while it travels.
class ScriptThrew : public std::exception {
  public:
    ScriptThrew(JSContextRef context, JSValueRef thrown);
    ScriptThrew(const ScriptThrew& other);
    ScriptThrew& operator=(const ScriptThrew&) = delete;
    ~ScriptThrew() override;

    JSValueRef thrown() const { return thrown_; }
    const char* what() const noexcept override { return "the script threw while a value was read"; }

  private:
    JSContextRef context_;
    JSValueRef thrown_;
};

// A new instance of the global constructor `constructorName` ("Error",
// "TypeError", ...) with `message`.
JSObjectRef makeError(JSContextRef context, const char* constructorName,
                      const std::string& message);

// A thrown value as a report shows it: its text ("TypeError: bad") followed
// by one "    at name (place)" line per stack frame when it has a stack, or
// its source place when it has only that (a syntax error); places in the
// author's sources where `mapping` knows the script.
std::string describeThrown(JSContextRef context, JSValueRef thrown, StackMapping& mapping);

} // namespace vivo::js
