#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vivo::js {

// Owns one global context of the engine, in its own group. Created and
// released on the thread that runs the script.
class ScriptContext {
  public:
    ScriptContext();
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    JSGlobalContextRef get() const { return context_; }
    JSObjectRef global() const { return JSContextGetGlobalObject(context_); }

  private:
    JSGlobalContextRef context_;
};

} // namespace vivo::js
