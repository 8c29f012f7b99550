/*
 * Gives checked access to the JSON array of a script call's arguments. The typed readers go
 * through at(), which yields null for a missing index, so a missing argument fails the type check
 * just as a wrong one does. Type errors are thrown from wrongType, which names the index, the
 * expected type and the actual one.
 */
#include "bridge/Arguments.h"

#include <cmath>
#include <limits>

namespace vivo {

namespace {

const Value& nullValue() {
    // Static, so the reference handed out stays valid after the call.
    static const Value null;
    return null;
}

[[noreturn]] void wrongType(size_t index, const char* expected, const Value& actual) {
    throw ArgumentError("argument " + std::to_string(index) + " must be " + expected + ", not " +
                        actual.type_name());
}

} // namespace

int64_t toInt64(const Value& number) {
    using Limits = std::numeric_limits<int64_t>;
    // Tested first because is_number_integer() also holds for unsigned values, and reading one
    // above the signed maximum as int64_t would turn it negative.
    if (number.is_number_unsigned()) {
        const auto value = number.get<uint64_t>();
        return value > static_cast<uint64_t>(Limits::max()) ? Limits::max()
                                                            : static_cast<int64_t>(value);
    }
    if (number.is_number_integer()) {
        return number.get<int64_t>();
    }
    const double value = number.get<double>();
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value >= kTwoTo63) {
        return Limits::max();
    }
    // Strictly less, since -2^63 itself fits. Converting a double outside the range would be
    // undefined, hence both checks before the cast; -2.7 becomes -2.
    if (value < -kTwoTo63) {
        return Limits::min();
    }
    return static_cast<int64_t>(value); // truncates toward zero
}

// Only a reference is kept, so the array must outlive this object.
Arguments::Arguments(const Value& array) : array_(array) {
    if (!array_.is_array()) {
        throw ArgumentError(std::string("arguments must be an array, not ") + array_.type_name());
    }
}

const Value& Arguments::at(size_t index) const {
    // Indexing a const array past its end is undefined in the JSON library, so the bounds are
    // checked here.
    return index < array_.size() ? array_[index] : nullValue();
}

std::string Arguments::string(size_t index) const {
    const auto& value = at(index);
    if (!value.is_string()) {
        wrongType(index, "a string", value);
    }
    return value.get<std::string>();
}

bool Arguments::boolean(size_t index) const {
    const auto& value = at(index);
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    wrongType(index, "a boolean", value);
}

double Arguments::number(size_t index) const {
    return requireNumber(index).get<double>();
}

int64_t Arguments::int64(size_t index) const {
    return toInt64(requireNumber(index));
}

const Value& Arguments::requireNumber(size_t index) const {
    const auto& value = at(index);
    if (!value.is_number()) {
        wrongType(index, "a number", value);
    }
    return value;
}

} // namespace vivo
