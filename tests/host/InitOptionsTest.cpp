/*
 * Checks how readInitOptions turns a script value into three paths and a debug flag. Unsuitable
 * input gives an empty path or false rather than an error, so each row pairs an input with a
 * definite result.
 */
#include "host/VivoZizEzererevInitOptions.h"

#include <gtest/gtest.h>

namespace {

using vivo::Value;
using vivo::VivoZizEzererevInitOptions;

// Nothing is converted to a text: a number, null, an array or a nested record leaves its path
// empty. The whole struct is compared, so a row also fixes the fields it does not mention.
TEST(InitOptions, PathsAreTakenOnlyWhenTheyAreTexts) {
    struct Case {
        Value options;
        VivoZizEzererevInitOptions expected;
    } cases[] = {
        {Value::object(), {"", "", "", false}},
        {{{"gamePath", "/g"}, {"savePath", "/s"}, {"corePath", "/c.so"}, {"debugMode", true}},
         {"/g", "/s", "/c.so", true}},
        {{{"gamePath", 42}, {"savePath", nullptr}, {"corePath", Value::array({"/c"})}},
         {"", "", "", false}},
        {{{"gamePath", ""}, {"savePath", {{"path", "/s"}}}}, {"", "", "", false}},
        // Not a record at all: read as an empty one.
        {Value(), {"", "", "", false}},
        {Value::array({{{"gamePath", "/g"}}}), {"", "", "", false}},
        {Value("gamePath"), {"", "", "", false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vivo::readInitOptions(c.options), c.expected) << c.options.dump();
    }
}

// Numbers count as true unless zero. In a text, leading blanks, one sign and zeros are passed over
// and the next character decides: "  +007" ends on 7 and is true, "00y" on y and is true, "0x1" on
// x and is false. Arrays are false even when they hold true.
TEST(InitOptions, DebugModeReadsAsTheScriptMeansIt) {
    struct Case {
        Value debugMode;
        bool expected;
    } cases[] = {
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {-2, true},
        {0.25, true},
        {0.0, false},
        {"yes", true},
        {"Y", true},
        {"true", true},
        {"T", true},
        {"no", false},
        {"false", false},
        {"0", false},
        {"000", false},
        {"", false},
        {"1", true},
        {"  +007", true},
        {"\t-1", true},
        {"-0", false},
        {"0x1", false},
        {"00y", true},
        {"+-1", false},
        // Only tab and the Unicode space separators lead: not line breaks, not
        // the zero-width space.
        {"\n1", false},
        {"\u00A0yes", true},
        {"\u3000\u2009\u202F\t1", true},
        {"\u1680\u205F\u200At", true},
        {"\u2028"
         "1",
         false},
        {"\u200B"
         "1",
         false},
        {"\u00A0"
         "0",
         false},
        {" on", false},
        {Value::array({true}), false},
        {Value::object(), false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        const Value options = {{"debugMode", c.debugMode}};
        EXPECT_EQ(vivo::readInitOptions(options).debugMode, c.expected) << c.debugMode.dump();
    }
}

} // namespace
