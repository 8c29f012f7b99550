/*
 * Converts script values to native ones and back by recursive walks. toNative sorts a value by its
 * engine type and hands arrays, typed arrays and other objects to helpers, which call back into
 * toNative one level deeper. One ValueBudget runs through the whole walk, so nested parts count
 * together against the same limits. In the other direction resultToScript first walks the native
 * value against the result limits, and only then lets toScript build the engine's objects. The
 * Object.keys function fetched in the constructor serves the object walks and stays protected
 * until destruction.
 */
#include "bridge/js/ValueConversion.h"

#include "bridge/js/JsErrors.h"
#include "bridge/js/JsString.h"
#include "bridge/js/NativeFunction.h"
#include "bridge/js/Utf16.h"
#include "bridge/js/ValueBudget.h"
#include "bridge/js/ValueRefused.h"

#include <cmath>

namespace vivo::js {

namespace {

// Far deeper than any record the bridge carries, and shallow enough that a
// cycle is caught long before the native stack runs out.
constexpr int kMaxDepth = 128;
// Up to here each integer has a double of its own; 2^53 + 1 already rounds to 2^53.
constexpr double kLargestExactInteger = 9007199254740992.0; // 2^53

uint32_t lengthOf(JSContextRef context, JSObjectRef array) {
    JSValueRef length = getProperty(context, array, "length");
    return length != nullptr ? static_cast<uint32_t>(JSValueToNumber(context, length, nullptr)) : 0;
}

// A lone surrogate would become U+FFFD, and two different keys or file
// names one and the same.
std::string argumentText(JSStringRef string, ValueBudget& budget) {
    const size_t length = JSStringGetLength(string);
    // Each UTF-16 unit is at least one byte of UTF-8: a huge text is refused
    // before it is read.
    budget.spend(0, length);
    // The view borrows the engine string's characters, so `string` must stay alive until
    // utf16ToUtf8 has made its copy.
    const std::u16string_view units(
        reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string)), length);
    const auto size = utf8SizeOf(units);
    if (!size) {
        throw ValueRefused(kInvalidText, "text is not valid Unicode (it holds a lone surrogate)");
    }
    // The units are already paid for, so only the surplus is charged: "é" is 1 unit and 2 bytes,
    // which spends 1 above and 1 here. UTF-8 never takes fewer bytes than there were units, so
    // this cannot wrap.
    budget.spend(0, *size - length);
    return utf16ToUtf8(units);
}

std::string argumentText(JSContextRef context, JSValueRef value, ValueBudget& budget) {
    const JsString string = JsString::adopt(JSValueToStringCopy(context, value, nullptr));
    return argumentText(string.get(), budget);
}

// Bytes that are not UTF-8 (a file name from another system, say) arrive
// with U+FFFD in their place: refusing them would fail a whole listing for
// one such name.
void checkResultText(const std::string& text, ValueBudget& budget) {
    budget.spend(0, text.size());
}

// Charges a container for its size before descending into it. Numbers, booleans and null cost
// nothing themselves, having been counted by their container: {"ab": [1, 2]} spends 1 element, 2
// bytes for the key, then 2 elements.
void checkResult(const Value& value, ValueBudget& budget) {
    switch (value.type()) {
    case Value::value_t::string:
        checkResultText(value.get_ref<const std::string&>(), budget);
        return;
    case Value::value_t::array:
        budget.spend(value.size(), 0);
        for (const auto& element : value) {
            checkResult(element, budget);
        }
        return;
    case Value::value_t::object:
        budget.spend(value.size(), 0);
        for (const auto& [key, member] : value.items()) {
            checkResultText(key, budget);
            checkResult(member, budget);
        }
        return;
    default:
        return;
    }
}

} // namespace

ValueConversion::ValueConversion(JSGlobalContextRef context, CrossingLimits limits)
    : context_(context), limits_(limits) {
    JSObjectRef global = JSContextGetGlobalObject(context);
    JSObjectRef object = JSValueToObject(context, getProperty(context, global, "Object"), nullptr);
    objectKeys_ = JSValueToObject(context, getProperty(context, object, "keys"), nullptr);
    // The collector does not look into this object's fields. Unprotected, the function could be
    // collected once a script replaced Object.keys.
    JSValueProtect(context_, objectKeys_);
}

ValueConversion::~ValueConversion() {
    JSValueUnprotect(context_, objectKeys_);
}

Value ValueConversion::toNative(JSValueRef value) const {
    ValueBudget budget(limits_.arguments, "arguments");
    return toNative(value, 0, budget);
}

Value ValueConversion::toNative(JSValueRef value, int depth, ValueBudget& budget) const {
    switch (JSValueGetType(context_, value)) {
    case kJSTypeUndefined:
    case kJSTypeNull:
        return nullptr;
    case kJSTypeBoolean:
        return JSValueToBoolean(context_, value);
    case kJSTypeNumber:
        return numberToNative(JSValueToNumber(context_, value, nullptr));
    case kJSTypeString:
        return argumentText(context_, value, budget);
    case kJSTypeObject:
        break;
    case kJSTypeSymbol:
        throw ValueConversionError("cannot pass a Symbol to native code");
    case kJSTypeBigInt:
        throw ValueConversionError("cannot pass a BigInt to native code");
    default:
        throw ValueConversionError("cannot pass a value of this kind to native code");
    }
    // The outermost value has depth 0, so objects at depths 0 to 127 are walked and one at 128 is
    // refused. Nothing remembers the objects already visited; a cycle is caught only by running
    // into this limit.
    if (depth >= kMaxDepth) {
        throw ValueConversionError(
            "cannot pass a cyclic or too deeply nested value to native code");
    }
    JSObjectRef object = JSValueToObject(context_, value, nullptr);
    // A function is an object too: without this test it would go on to objectToNative and arrive
    // as a record of its own keys.
    if (JSObjectIsFunction(context_, object)) {
        return nullptr;
    }
    if (JSValueIsArray(context_, value)) {
        return arrayToNative(object, depth, budget);
    }
    switch (JSValueGetTypedArrayType(context_, value, nullptr)) {
    case kJSTypedArrayTypeNone:
        return objectToNative(object, depth, budget);
    case kJSTypedArrayTypeArrayBuffer:
        // The buffer's bytes are not among its enumerable keys, so the record normally comes out
        // empty, yet the byte length still counts against the budget.
        budget.spend(0, JSObjectGetArrayBufferByteLength(context_, object, nullptr));
        return objectToNative(object, depth, budget);
    default:
        return typedArrayToNative(object, depth, budget);
    }
}

Value ValueConversion::numberToNative(double number) const {
    // 3.0 becomes the integer 3, while 3.5 stays a double. Negative zero equals its own truncation
    // and needs the signbit test, since an integer would lose the sign.
    const bool exactInteger = std::isfinite(number) && std::trunc(number) == number &&
                              std::fabs(number) <= kLargestExactInteger &&
                              !(number == 0 && std::signbit(number));
    if (exactInteger) {
        return static_cast<int64_t>(number);
    }
    return number;
}

JSValueRef ValueConversion::element(JSObjectRef object, unsigned index) const {
    // Reading an index can run script, such as a getter or a Proxy trap; what it throws ends the
    // whole walk as ScriptThrew.
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetPropertyAtIndex(context_, object, index, &exception);
    if (exception != nullptr) {
        throw ScriptThrew(context_, exception);
    }
    return value;
}

Value ValueConversion::arrayToNative(JSObjectRef array, int depth, ValueBudget& budget) const {
    // Counted on its length, before any element is read: a sparse array
    // claims every index up to it.
    const uint32_t length = lengthOf(context_, array);
    budget.spend(length, 0);
    Value converted = Value::array();
    // The length was read once, so a getter that grows the array does not extend the loop. A hole
    // reads as undefined, so [1,,3] arrives as [1, null, 3].
    for (uint32_t index = 0; index < length; ++index) {
        converted.push_back(toNative(element(array, index), depth + 1, budget));
    }
    return converted;
}

Value ValueConversion::typedArrayToNative(JSObjectRef array, int depth, ValueBudget& budget) const {
    const size_t length = JSObjectGetTypedArrayLength(context_, array, nullptr);
    // A Float64Array of 4 spends 4 elements and 32 bytes here, before any element is read.
    budget.spend(length, JSObjectGetTypedArrayByteLength(context_, array, nullptr));
    // Keyed by index, as its own enumerable keys would give it.
    Value record = Value::object();
    for (size_t index = 0; index < length; ++index) {
        record[std::to_string(index)] =
            toNative(element(array, static_cast<unsigned>(index)), depth + 1, budget);
    }
    return record;
}

Value ValueConversion::objectToNative(JSObjectRef object, int depth, ValueBudget& budget) const {
    JSValueRef argument = object;
    JSValueRef exception = nullptr;
    // This too can run script, through a Proxy's traps, so the exception is checked before `keys`
    // is used.
    JSValueRef keys =
        JSObjectCallAsFunction(context_, objectKeys_, nullptr, 1, &argument, &exception);
    if (exception != nullptr) {
        throw ScriptThrew(context_, exception);
    }
    JSObjectRef keyArray = JSValueToObject(context_, keys, nullptr);
    const uint32_t count = lengthOf(context_, keyArray);
    budget.spend(count, 0);
    Value record = Value::object();
    for (uint32_t index = 0; index < count; ++index) {
        const JsString name =
            JsString::adopt(JSValueToStringCopy(context_, element(keyArray, index), nullptr));
        // The key is checked before its member is read, so a key that is refused never runs its
        // getter.
        std::string key = argumentText(name.get(), budget);
        JSValueRef getterFailure = nullptr;
        // Looked up by the engine's own string, not the converted key. A member that an earlier
        // getter deleted reads as undefined and arrives as null.
        JSValueRef member = JSObjectGetProperty(context_, object, name.get(), &getterFailure);
        if (getterFailure != nullptr) {
            throw ScriptThrew(context_, getterFailure);
        }
        record[std::move(key)] = toNative(member, depth + 1, budget);
    }
    return record;
}

JSValueRef ValueConversion::resultToScript(const Value& value) const {
    ValueBudget budget(limits_.results, "result");
    // The check covers the whole value up front because toScript charges nothing itself; a direct
    // call to toScript applies no limit.
    checkResult(value, budget);
    return toScript(value);
}

JSValueRef ValueConversion::toScript(const Value& value) const {
    switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::binary:
        return JSValueMakeNull(context_);
    // A discarded value is how native code can answer undefined rather than null.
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
        // Held only by this stack frame, where the collector finds it, while the members are made
        // and attached one by one.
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
