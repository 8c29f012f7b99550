#pragma once

#include "bridge/Value.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vivo {

// A script call whose arguments do not fit the method; the bridge turns it
// into a rejection.
class ArgumentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a number as a signed 64-bit integer the way the script layer's numbers
// are meant: integers as they are, fractions truncated toward zero, values
// beyond the range clamped to its ends, NaN as 0.
int64_t toInt64(const Value& number);

// Typed access to the arguments array of one call. Missing arguments read as
// null; a value of the wrong type throws ArgumentError.
class Arguments {
  public:
    explicit Arguments(const Value& array);

    const Value& at(size_t index) const;
    std::string string(size_t index) const;
    // A boolean, or a number by its truth value.
    bool boolean(size_t index) const;
    double number(size_t index) const;
    int64_t int64(size_t index) const;

  private:
    const Value& requireNumber(size_t index) const;
    const Value& array_;
};

} // namespace vivo
