/*
 * Runs byte strings through the lossy UTF-8 decoder and compares the results: well-formed text
 * comes back unchanged, and what is malformed becomes replacement characters.
 */
#include "app/facilities/shared/LossyUtf8.h"

#include <gtest/gtest.h>

namespace {

// U+FFFD encoded in UTF-8.
constexpr const char* kReplacement = "\xef\xbf\xbd";

TEST(LossyUtf8, KeepsWellFormedTextAndReplacesEachBrokenSequenceOnce) {
    const std::string r = kReplacement;
    // A sequence cut short counts once: E2 82 before "a" is a valid start, so it gives one
    // replacement. E0 cannot be followed by 80, so E0 80 AF gives three.
    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"ascii with a nul byte", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"every length", "\x24\xc2\xa2\xe2\x82\xac\xf0\x90\x8d\x88",
         "\x24\xc2\xa2\xe2\x82\xac\xf0\x90\x8d\x88"},
        {"highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"stray continuation bytes",
         "a\x80\xbf"
         "b",
         "a" + r + r + "b"},
        {"invalid lead bytes", "\xc0\xc1\xf5\xff", r + r + r + r},
        {"overlong three-byte form", "\xe0\x80\xaf", r + r + r},
        {"surrogate", "\xed\xa0\x80", r + r + r},
        {"past U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
        {"cut short in the middle",
         "\xe2\x82"
         "a",
         r + "a"},
        {"cut short at the end", "a\xf0\x90\x8d", "a" + r},
    };
    for (const auto& [name, bytes, expected] : cases) {
        EXPECT_EQ(vivo::decodeUtf8Lossy(bytes), expected) << name;
    }
}

} // namespace
