#pragma once

#include "bridge/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <stdexcept>

namespace vivo::js {

// A script value that cannot cross to native code (a cycle, or nesting
// deeper than any record the bridge carries).
class ValueConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Carries values between the engine and the bridge, walking them with the
// engine's own calls. Numbers that are integers within ±2^53 arrive as
// integers, others (fractions, -0, NaN, infinities, larger ones) as doubles;
// objects keep their own enumerable string keys; undefined, functions and
// symbols arrive as null.
class ValueConversion {
  public:
    explicit ValueConversion(JSGlobalContextRef context);
    ~ValueConversion();
    ValueConversion(const ValueConversion&) = delete;
    ValueConversion& operator=(const ValueConversion&) = delete;

    // Throws ValueConversionError.
    Value toNative(JSValueRef value) const;
    JSValueRef toScript(const Value& value) const;

  private:
    Value toNative(JSValueRef value, int depth) const;
    Value numberToNative(double number) const;
    Value objectToNative(JSObjectRef object, int depth) const;

    JSGlobalContextRef context_;
    // Object.keys as the context had it when the runtime started.
    JSObjectRef objectKeys_;
};

} // namespace vivo::js
