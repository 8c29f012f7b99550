#pragma once

#include "bridge/Value.h"
#include "bridge/js/CrossingLimits.h"

#include <JavaScriptCore/JavaScript.h>

#include <stdexcept>

namespace vivo::js {

class ValueBudget;

// A script value that cannot cross to native code (a cycle, nesting deeper
// than any record the bridge carries, a BigInt or a Symbol).
class ValueConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Carries values between the engine and the bridge, walking them with the
// engine's own calls. Numbers that are integers within ±2^53 arrive as
// integers, others (fractions, -0, NaN, infinities, larger ones) as doubles;
// objects keep their own enumerable string keys, typed arrays their indices;
// undefined and functions arrive as null. Nothing is changed on the way:
// what cannot arrive as it is gets refused.
class ValueConversion {
  public:
    explicit ValueConversion(JSGlobalContextRef context, CrossingLimits limits = {});
    ~ValueConversion();
    ValueConversion(const ValueConversion&) = delete;
    ValueConversion& operator=(const ValueConversion&) = delete;

    // Throws ValueConversionError; ValueRefused for text that is not valid
    // Unicode or a value past the argument limits; ScriptThrew when reading
    // the value throws.
    Value toNative(JSValueRef value) const;
    JSValueRef toScript(const Value& value) const;
    // A method's result; throws ValueRefused for a value past the result
    // limits, before the engine sees any of it.
    JSValueRef resultToScript(const Value& value) const;

  private:
    Value toNative(JSValueRef value, int depth, ValueBudget& budget) const;
    Value numberToNative(double number) const;
    Value arrayToNative(JSObjectRef array, int depth, ValueBudget& budget) const;
    Value typedArrayToNative(JSObjectRef array, int depth, ValueBudget& budget) const;
    Value objectToNative(JSObjectRef object, int depth, ValueBudget& budget) const;
    JSValueRef element(JSObjectRef object, unsigned index) const;

    JSGlobalContextRef context_;
    CrossingLimits limits_;
    // Object.keys as the context had it when the runtime started.
    JSObjectRef objectKeys_;
};

} // namespace vivo::js
