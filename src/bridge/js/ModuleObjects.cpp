/*
 * Serves the script's module calls by passing them to the bridge and turning the outcomes into
 * script values. An asynchronous call is filed in pending_ under a fresh id, and its answer finds
 * the settle function again by that id; a synchronous call returns its outcome as a record. Both
 * take their results through settlement, so a failure has the same shape either way. Arguments or
 * results that the conversion refuses also become such failures.
 */
#include "bridge/js/ModuleObjects.h"

#include "bridge/ModuleRegistry.h"
#include "bridge/js/JsErrors.h"
#include "bridge/js/JsString.h"
#include "bridge/js/NativeFunction.h"
#include "bridge/js/ScriptReporter.h"
#include "bridge/js/ValueConversion.h"
#include "bridge/js/ValueRefused.h"

#include <optional>

namespace vivo::js {

namespace {

const char* kindName(MethodKind kind) {
    switch (kind) {
    case MethodKind::promise:
        return "promise";
    case MethodKind::fireAndForget:
        return "fireAndForget";
    case MethodKind::sync:
        return "sync";
    }
    // Reached only by a value outside the enumeration.
    return "promise";
}

std::string stringArgument(JSContextRef context, size_t count, const JSValueRef arguments[],
                           size_t index) {
    // Nothing is coerced: a number is rejected with a TypeError, and so is a missing argument.
    if (index >= count || !JSValueIsString(context, arguments[index])) {
        throw ScriptTypeError("expected a string argument");
    }
    return toUtf8(context, arguments[index]);
}

Value argumentArray(const ValueConversion& conversion, JSContextRef context, size_t count,
                    const JSValueRef arguments[], size_t index) {
    if (index >= count || !JSValueIsArray(context, arguments[index])) {
        throw ScriptTypeError("expected the method's arguments as an array");
    }
    // May throw ValueRefused, which both callers turn into a failure for the script.
    return conversion.toNative(arguments[index]);
}

std::string qualified(const std::string& moduleName, const std::string& methodName) {
    return moduleName + "." + methodName;
}

} // namespace

ModuleObjects::ModuleObjects(JSContextRef context, ScriptBridge& bridge,
                             const ValueConversion& conversion, ScriptReporter& reporter)
    : context_(context), bridge_(bridge), conversion_(conversion), reporter_(reporter) {}

ModuleObjects::~ModuleObjects() {
    // Calls still unanswered at this point never settle; only their protection is given back,
    // which needs the context to be alive still.
    for (const auto& [id, pending] : pending_) {
        JSValueUnprotect(context_, pending.settle);
    }
}

Value ModuleObjects::describe(const std::string& moduleName) {
    const auto module = bridge_.module(moduleName);
    if (!module) {
        return nullptr;
    }
    Value methods = Value::array();
    for (const auto& record : module->methodRecords()) {
        methods.push_back({{"name", record.jsName}, {"kind", kindName(record.kind)}});
    }
    Value constants = Value::array();
    const Value declared = module->constants();
    // Only the keys are listed. The values are converted one by one when readConstant asks for
    // them.
    for (const auto& [key, value] : declared.items()) {
        constants.push_back(key);
    }
    return {{"methods", methods},
            {"constants", constants},
            {"answersEveryMethod", module->answersEveryMethod()}};
}

void ModuleObjects::call(const std::string& moduleName, const std::string& methodName,
                         Value arguments, JSObjectRef settle) {
    const uint64_t callId = nextCallId_++;
    // The settle function is protected and filed before the bridge is called, so an answer that
    // comes during callMethod already finds its entry.
    JSValueProtect(context_, settle);
    pending_.emplace(callId, PendingCall{settle, qualified(moduleName, methodName)});
    // The bridge may keep this callback longer than the object lives. The weak pointer expires
    // with lifetime_, and is tested before this is touched; that holds only if answers arrive on
    // the thread that destroys the object.
    bridge_.callMethod(moduleName, methodName, std::move(arguments),
                       [this, callId, alive = std::weak_ptr<int>(lifetime_)](PromiseResult result) {
                           if (!alive.expired()) {
                               deliver(callId, result);
                           }
                       });
}

void ModuleObjects::deliver(uint64_t callId, const PromiseResult& result) {
    const auto found = pending_.find(callId);
    // An id is answered once: a second answer finds no entry and is dropped.
    if (found == pending_.end()) {
        return;
    }
    // Copied out and erased before any script runs, since the settle function may make new calls
    // that change the map.
    const PendingCall pending = found->second;
    pending_.erase(found);
    const auto [failure, value] = settlement(pending.method, result);
    // A fulfilled call with 5 becomes settle(null, 5); a failed one becomes settle(record,
    // undefined).
    JSValueRef arguments[2] = {failure != nullptr ? failure : JSValueMakeNull(context_),
                               value != nullptr ? value : JSValueMakeUndefined(context_)};
    reporter_.call(pending.settle, 2, arguments);
    // Only now, because the function must stay protected until it has returned.
    JSValueUnprotect(context_, pending.settle);
}

std::pair<JSValueRef, JSValueRef> ModuleObjects::settlement(const std::string& method,
                                                            const PromiseResult& result) const {
    if (!result.fulfilled) {
        return {failureRecord(result), nullptr};
    }
    // The method itself succeeded here, but the script still gets a failure if its value is
    // refused.
    try {
        return {nullptr, conversion_.resultToScript(result.value)};
    } catch (const ValueRefused& refusal) {
        return {refusalRecord(method, refusal), nullptr};
    }
}

JSValueRef ModuleObjects::refusalRecord(const std::string& method,
                                        const ValueRefused& refusal) const {
    PromiseResult refused;
    refused.code = refusal.code();
    // The method name is put in front: "too long" refused for Camera.open reads "Camera.open: too
    // long".
    refused.message = method + ": " + refusal.what();
    return failureRecord(refused);
}

JSValueRef ModuleObjects::failureRecord(const PromiseResult& result) const {
    // userInfo is present in every record and stays null unless the result carries a native error,
    // so the script can read it without checking for the key.
    Value failure = {{"code", result.code}, {"message", result.message}, {"userInfo", nullptr}};
    if (result.error) {
        failure["userInfo"] = {{"domain", result.error->domain},
                               {"code", result.error->code},
                               {"message", result.error->message}};
    }
    return conversion_.toScript(failure);
}

JSValueRef ModuleObjects::callSync(const std::string& moduleName, const std::string& methodName,
                                   const Value& arguments) {
    const auto answer = bridge_.callSync(moduleName, methodName, arguments);
    // No answer at all is thrown as an Error in the script, while a method that answered with a
    // failure returns a record holding it.
    if (!answer) {
        throw ScriptError(qualified(moduleName, methodName) + " did not answer synchronously");
    }
    const auto [failure, value] = settlement(qualified(moduleName, methodName), *answer);
    if (failure != nullptr) {
        return syncFailure(failure);
    }
    JSObjectRef record = JSObjectMake(context_, nullptr, nullptr);
    // The value is wrapped so that it cannot be mistaken for a failure, even when the method
    // returns an object with a failure property of its own.
    setProperty(context_, record, "value", value);
    return record;
}

JSValueRef ModuleObjects::syncFailure(JSValueRef failure) const {
    JSObjectRef record = JSObjectMake(context_, nullptr, nullptr);
    setProperty(context_, record, "failure", failure);
    return record;
}

// The functions installed here capture this, so the script must not call them after the object is
// gone.
void ModuleObjects::install(JSObjectRef native) {
    setProperty(context_, native, "moduleNames",
                makeNativeFunction(context_, [this](JSContextRef, size_t, const JSValueRef[]) {
                    return conversion_.toScript(ModuleRegistry::shared().names());
                }));
    setProperty(
        context_, native, "describeModule",
        makeNativeFunction(
            context_, [this](JSContextRef context, size_t count, const JSValueRef arguments[]) {
                return conversion_.toScript(describe(stringArgument(context, count, arguments, 0)));
            }));
    setProperty(
        context_, native, "readConstant",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                const auto module = bridge_.module(stringArgument(context, count, arguments, 0));
                // Read before the module is tested, so a missing key is a TypeError even for an
                // unknown module.
                const auto key = stringArgument(context, count, arguments, 1);
                if (!module) {
                    return nullptr;
                }
                const Value constants = module->constants();
                const auto found = constants.find(key);
                // An unknown key, like an unknown module above, returns a null pointer, which the
                // script sees as undefined.
                return found == constants.end() ? nullptr : conversion_.toScript(*found);
            }));
    setProperty(
        context_, native, "callMethod",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                auto moduleName = stringArgument(context, count, arguments, 0);
                auto methodName = stringArgument(context, count, arguments, 1);
                // The arguments are module name, method name, argument array and settle function.
                // The last is checked before the array is converted, so that a refusal has
                // somewhere to go.
                if (count < 4 || !JSValueIsObject(context, arguments[3])) {
                    throw ScriptTypeError("expected a settle function");
                }
                JSObjectRef settle = JSValueToObject(context, arguments[3], nullptr);
                // The array is converted before call is entered, so refused arguments leave no
                // pending entry and the bridge is not called.
                try {
                    call(moduleName, methodName,
                         argumentArray(conversion_, context, count, arguments, 2), settle);
                } catch (const ValueRefused& refusal) {
                    // Refused like any failed call: the settle function hears it.
                    JSValueRef failure[1] = {
                        refusalRecord(qualified(moduleName, methodName), refusal)};
                    // Runs before callMethod returns to the script, unlike an answer the bridge
                    // delivers later. Only the failure is passed, so the value parameter is
                    // undefined.
                    reporter_.call(settle, 1, failure);
                }
                return nullptr;
            }));
    setProperty(
        context_, native, "callSync",
        makeNativeFunction(
            context_, [this](JSContextRef context, size_t count, const JSValueRef arguments[]) {
                auto moduleName = stringArgument(context, count, arguments, 0);
                auto methodName = stringArgument(context, count, arguments, 1);
                // Refused arguments come back as a failure record. Arguments of the wrong type are
                // not caught here and are thrown in the script as a TypeError.
                try {
                    return callSync(moduleName, methodName,
                                    argumentArray(conversion_, context, count, arguments, 2));
                } catch (const ValueRefused& refusal) {
                    return syncFailure(refusalRecord(qualified(moduleName, methodName), refusal));
                }
            }));
}

} // namespace vivo::js
