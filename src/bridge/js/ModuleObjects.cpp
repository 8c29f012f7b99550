#include "bridge/js/ModuleObjects.h"

#include "bridge/ModuleRegistry.h"
#include "bridge/js/JsErrors.h"
#include "bridge/js/JsString.h"
#include "bridge/js/NativeFunction.h"
#include "bridge/js/ScriptReporter.h"
#include "bridge/js/ValueConversion.h"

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
    return "promise";
}

std::string stringArgument(JSContextRef context, size_t count, const JSValueRef arguments[],
                           size_t index) {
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
    return conversion.toNative(arguments[index]);
}

} // namespace

ModuleObjects::ModuleObjects(JSContextRef context, ScriptBridge& bridge,
                             const ValueConversion& conversion, ScriptReporter& reporter)
    : context_(context), bridge_(bridge), conversion_(conversion), reporter_(reporter) {}

ModuleObjects::~ModuleObjects() {
    for (const auto& [id, settle] : pending_) {
        JSValueUnprotect(context_, settle);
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
    JSValueProtect(context_, settle);
    pending_.emplace(callId, settle);
    bridge_.callMethod(moduleName, methodName, std::move(arguments),
                       [this, callId, alive = std::weak_ptr<int>(lifetime_)](PromiseResult result) {
                           if (!alive.expired()) {
                               deliver(callId, result);
                           }
                       });
}

void ModuleObjects::deliver(uint64_t callId, const PromiseResult& result) {
    const auto found = pending_.find(callId);
    if (found == pending_.end()) {
        return;
    }
    JSObjectRef settle = found->second;
    pending_.erase(found);
    JSValueRef arguments[2] = {result.fulfilled ? JSValueMakeNull(context_) : failureRecord(result),
                               result.fulfilled ? conversion_.toScript(result.value)
                                                : JSValueMakeUndefined(context_)};
    reporter_.call(settle, 2, arguments);
    JSValueUnprotect(context_, settle);
}

JSValueRef ModuleObjects::failureRecord(const PromiseResult& result) const {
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
    if (!answer) {
        throw ScriptError(moduleName + "." + methodName + " did not answer synchronously");
    }
    JSObjectRef record = JSObjectMake(context_, nullptr, nullptr);
    if (answer->fulfilled) {
        setProperty(context_, record, "value", conversion_.toScript(answer->value));
    } else {
        setProperty(context_, record, "failure", failureRecord(*answer));
    }
    return record;
}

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
                const auto key = stringArgument(context, count, arguments, 1);
                if (!module) {
                    return nullptr;
                }
                const Value constants = module->constants();
                const auto found = constants.find(key);
                return found == constants.end() ? nullptr : conversion_.toScript(*found);
            }));
    setProperty(
        context_, native, "callMethod",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                auto moduleName = stringArgument(context, count, arguments, 0);
                auto methodName = stringArgument(context, count, arguments, 1);
                auto values = argumentArray(conversion_, context, count, arguments, 2);
                if (count < 4 || !JSValueIsObject(context, arguments[3])) {
                    throw ScriptTypeError("expected a settle function");
                }
                call(moduleName, methodName, std::move(values),
                     JSValueToObject(context, arguments[3], nullptr));
                return nullptr;
            }));
    setProperty(context_, native, "callSync",
                makeNativeFunction(context_, [this](JSContextRef context, size_t count,
                                                    const JSValueRef arguments[]) {
                    auto moduleName = stringArgument(context, count, arguments, 0);
                    auto methodName = stringArgument(context, count, arguments, 1);
                    return callSync(moduleName, methodName,
                                    argumentArray(conversion_, context, count, arguments, 2));
                }));
}

} // namespace vivo::js
