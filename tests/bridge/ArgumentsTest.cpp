/*
 * Checks how typed values are read by index from a bridge call's argument array. Numbers become
 * 64-bit integers by dropping the fraction and clamping to the range, with NaN read as 0, while a
 * value of the wrong type throws ArgumentError.
 */
#include "bridge/Arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vivo::ArgumentError;
using vivo::Arguments;
using vivo::Value;

TEST(Arguments, NumbersReadAsSigned64BitIntegers) {
    constexpr auto kMax = std::numeric_limits<int64_t>::max();
    constexpr auto kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        Value number;
        int64_t expected;
    } cases[] = {
        {Value(5), 5},
        {Value(-3), -3},
        {Value(2.9), 2},
        {Value(-2.9), -2},
        {Value(-0.5), 0},
        {Value(1e30), kMax},
        {Value(-1e30), kMin},
        {Value(9223372036854775808.0), kMax},  // 2^63: just out of range
        {Value(-9223372036854775808.0), kMin}, // -2^63: exactly the minimum
        {Value(std::numeric_limits<double>::infinity()), kMax},
        {Value(-std::numeric_limits<double>::infinity()), kMin},
        {Value(std::nan("")), 0},
        {Value(std::numeric_limits<uint64_t>::max()), kMax},
        {Value(kMin), kMin},
    };
    for (const auto& c : cases) {
        // The free function and the indexed reader must agree. Converting an out-of-range double
        // directly would be undefined in C++, hence the cases at and beyond both limits.
        EXPECT_EQ(vivo::toInt64(c.number), c.expected) << c.number.dump();
        EXPECT_EQ(Arguments(Value::array({c.number})).int64(0), c.expected) << c.number.dump();
    }
}

TEST(Arguments, ValuesOfTheWrongTypeAreRefused) {
    const Value arguments = Value::array({"text", 7, true, nullptr});
    const Arguments read(arguments);
    EXPECT_EQ(read.string(0), "text");
    EXPECT_EQ(read.int64(1), 7);
    EXPECT_TRUE(read.boolean(2));
    EXPECT_TRUE(read.boolean(1)); // a number by its truth value
    // Index 9 is past the four elements: at() answers null there, whereas the typed number(9)
    // below throws.
    EXPECT_TRUE(read.at(9).is_null());

    EXPECT_THROW(read.string(1), ArgumentError);
    EXPECT_THROW(read.int64(0), ArgumentError);
    EXPECT_THROW(read.int64(3), ArgumentError); // null is not a number
    EXPECT_THROW(read.number(9), ArgumentError);
    EXPECT_THROW(read.boolean(0), ArgumentError);
    // Arguments must be an array; an object is refused on construction, before anything is read.
    EXPECT_THROW(Arguments(Value::object()), ArgumentError);
}

} // namespace
