#include "bridge/js/ValueConversion.h"

#include "bridge/js/JsString.h"
#include "bridge/js/NativeFunction.h"

#include <cmath>

namespace vivo::js {

namespace {

// Far deeper than any record the bridge carries, and shallow enough that a
// cycle is caught long before the native stack runs out.
constexpr int kMaxDepth = 128;
constexpr double kLargestExactInteger = 9007199254740992.0; // 2^53

uint32_t lengthOf(JSContextRef context, JSObjectRef array) {
    JSValueRef length = getProperty(context, array, "length");
    return length != nullptr ? static_cast<uint32_t>(JSValueToNumber(context, length, nullptr)) : 0;
}

} // namespace

ValueConversion::ValueConversion(JSGlobalContextRef context) : context_(context) {
    JSObjectRef global = JSContextGetGlobalObject(context);
    JSObjectRef object = JSValueToObject(context, getProperty(context, global, "Object"), nullptr);
    objectKeys_ = JSValueToObject(context, getProperty(context, object, "keys"), nullptr);
    JSValueProtect(context_, objectKeys_);
}

ValueConversion::~ValueConversion() {
    JSValueUnprotect(context_, objectKeys_);
}

Value ValueConversion::toNative(JSValueRef value) const {
    return toNative(value, 0);
}

Value ValueConversion::toNative(JSValueRef value, int depth) const {
    switch (JSValueGetType(context_, value)) {
    case kJSTypeUndefined:
    case kJSTypeNull:
    case kJSTypeSymbol:
        return nullptr;
    case kJSTypeBoolean:
        return JSValueToBoolean(context_, value);
    case kJSTypeNumber:
        return numberToNative(JSValueToNumber(context_, value, nullptr));
    case kJSTypeString:
        return toUtf8(context_, value);
    case kJSTypeObject:
        break;
    default:
        // Kinds newer than this code (BigInt) cross as their text.
        return toUtf8(context_, value);
    }
    if (depth >= kMaxDepth) {
        throw ValueConversionError(
            "cannot pass a cyclic or too deeply nested value to native code");
    }
    JSObjectRef object = JSValueToObject(context_, value, nullptr);
    if (JSObjectIsFunction(context_, object)) {
        return nullptr;
    }
    if (JSValueIsArray(context_, value)) {
        Value array = Value::array();
        const uint32_t length = lengthOf(context_, object);
        for (uint32_t index = 0; index < length; ++index) {
            JSValueRef exception = nullptr;
            JSValueRef element = JSObjectGetPropertyAtIndex(context_, object, index, &exception);
            array.push_back(exception != nullptr ? Value() : toNative(element, depth + 1));
        }
        return array;
    }
    return objectToNative(object, depth);
}

Value ValueConversion::numberToNative(double number) const {
    const bool exactInteger = std::isfinite(number) && std::trunc(number) == number &&
                              std::fabs(number) <= kLargestExactInteger &&
                              !(number == 0 && std::signbit(number));
    if (exactInteger) {
        return static_cast<int64_t>(number);
    }
    return number;
}

Value ValueConversion::objectToNative(JSObjectRef object, int depth) const {
    Value record = Value::object();
    JSValueRef argument = object;
    JSValueRef exception = nullptr;
    JSValueRef keys =
        JSObjectCallAsFunction(context_, objectKeys_, nullptr, 1, &argument, &exception);
    if (exception != nullptr || keys == nullptr) {
        return record;
    }
    JSObjectRef keyArray = JSValueToObject(context_, keys, nullptr);
    const uint32_t count = lengthOf(context_, keyArray);
    for (uint32_t index = 0; index < count; ++index) {
        JSValueRef key = JSObjectGetPropertyAtIndex(context_, keyArray, index, nullptr);
        const JSStringRef name = JSValueToStringCopy(context_, key, nullptr);
        if (name == nullptr) {
            continue;
        }
        const JsString owned = JsString::adopt(name);
        JSValueRef getterFailure = nullptr;
        JSValueRef member = JSObjectGetProperty(context_, object, owned.get(), &getterFailure);
        record[owned.utf8()] = getterFailure != nullptr ? Value() : toNative(member, depth + 1);
    }
    return record;
}

JSValueRef ValueConversion::toScript(const Value& value) const {
    switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::binary:
        return JSValueMakeNull(context_);
    case Value::value_t::discarded:
        return JSValueMakeUndefined(context_);
    case Value::value_t::boolean:
        return JSValueMakeBoolean(context_, value.get<bool>());
    case Value::value_t::number_integer:
        return JSValueMakeNumber(context_, static_cast<double>(value.get<int64_t>()));
    case Value::value_t::number_unsigned:
        return JSValueMakeNumber(context_, static_cast<double>(value.get<uint64_t>()));
    case Value::value_t::number_float:
        return JSValueMakeNumber(context_, value.get<double>());
    case Value::value_t::string:
        return makeString(context_, value.get_ref<const std::string&>());
    case Value::value_t::array: {
        // Filled in place: an element parked in native memory would be
        // invisible to the collector while the next one is made.
        JSObjectRef array = JSObjectMakeArray(context_, 0, nullptr, nullptr);
        unsigned index = 0;
        for (const auto& element : value) {
            JSObjectSetPropertyAtIndex(context_, array, index++, toScript(element), nullptr);
        }
        return array;
    }
    case Value::value_t::object: {
        JSObjectRef record = JSObjectMake(context_, nullptr, nullptr);
        for (const auto& [key, member] : value.items()) {
            const JsString name(key);
            JSObjectSetProperty(context_, record, name.get(), toScript(member),
                                kJSPropertyAttributeNone, nullptr);
        }
        return record;
    }
    }
    return JSValueMakeNull(context_);
}

} // namespace vivo::js
