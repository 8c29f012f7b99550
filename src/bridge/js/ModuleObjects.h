#pragma once

#include "bridge/Promise.h"
#include "bridge/ScriptBridge.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vivo::js {

class ScriptReporter;
class ValueConversion;
class ValueRefused;

// The native side of the script's NativeModules: which modules exist, what
// each declares, its constants, and method calls through the bridge. The
// prelude builds the module objects on top of these.
class ModuleObjects {
  public:
    ModuleObjects(JSContextRef context, ScriptBridge& bridge, const ValueConversion& conversion,
                  ScriptReporter& reporter);
    ~ModuleObjects();
    ModuleObjects(const ModuleObjects&) = delete;
    ModuleObjects& operator=(const ModuleObjects&) = delete;

    // Installs moduleNames, describeModule, readConstant, callMethod and
    // callSync on the prelude's native object.
    void install(JSObjectRef native);

  private:
    // {methods: [{name, kind}], constants: [key...], answersEveryMethod}, or
    // null when no module has that name. Creates the module on first use.
    Value describe(const std::string& moduleName);
    // Calls the method; `settle` gets (failure, value) on the script thread,
    // failure being null or {code, message, userInfo}.
    void call(const std::string& moduleName, const std::string& methodName, Value arguments,
              JSObjectRef settle);
    // {value} or {failure}; throws when the method did not settle at once.
    JSValueRef callSync(const std::string& moduleName, const std::string& methodName,
                        const Value& arguments);
    void deliver(uint64_t callId, const PromiseResult& result);
    // What the settle function gets: (failure, null) or (null, value); a
    // result the bridge refuses to carry becomes a failure.
    std::pair<JSValueRef, JSValueRef> settlement(const std::string& method,
                                                 const PromiseResult& result) const;
    JSValueRef failureRecord(const PromiseResult& result) const;
    JSValueRef refusalRecord(const std::string& method, const ValueRefused& refusal) const;
    // callSync's answer for a failure: {failure}.
    JSValueRef syncFailure(JSValueRef failure) const;

    JSContextRef context_;
    ScriptBridge& bridge_;
    const ValueConversion& conversion_;
    ScriptReporter& reporter_;
    // A call still under way: the script's settle function, kept from the
    // collector until it runs, and "Module.method" for refusals.
    struct PendingCall {
        JSObjectRef settle;
        std::string method;
    };
    std::map<uint64_t, PendingCall> pending_;
    uint64_t nextCallId_ = 1;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace vivo::js
