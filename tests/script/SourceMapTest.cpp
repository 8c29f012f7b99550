/*
 * Checks that SourceMap::parse() accepts a well-formed source map and gives a reason for refusing
 * a malformed one, and that originalPosition() leads from a generated position back to its source.
 * The maps are small JSON texts, most of them built by mapWith(), so that a case differs from its
 * neighbours in the mappings alone.
 */
#include "bridge/js/SourceMap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using vivo::js::SourceMap;
using vivo::js::SourcePosition;

// `extra` lands between two members of the JSON object, so it must bring its own trailing comma.
// The two listed sources have the indexes 0 and 1; a segment pointing past them is an error.
std::string mapWith(const std::string& mappings, const std::string& extra = "") {
    return R"({"version":3,"sources":["a.js","lib/b.ts"],)" + extra + R"("mappings":")" + mappings +
           R"("})";
}

// Line 1: column 0 -> a.js 1:1, column 4 -> a.js 1:5.
// Line 2: column 0 -> lib/b.ts 1:1, column 5 -> lib/b.ts 1:3, column 7 -> no source.
// Line 3: none. Line 4: column 2 -> lib/b.ts 124:3 (after a delta of 123 lines).
const std::string kMappings = "AAAA,IAAI;ACAJ,KAAE,E;;EA2HA";

TEST(SourceMap, FindsTheLastSegmentAtOrBeforeEachPosition) {
    const auto map = SourceMap::parse(mapWith(kMappings));
    ASSERT_TRUE(map.has_value());
    struct Case {
        int line;
        int column;
        std::optional<SourcePosition> expected;
    };
    const Case cases[] = {
        {1, 1, SourcePosition{"a.js", 1, 1}},
        {1, 4, SourcePosition{"a.js", 1, 1}},
        {1, 5, SourcePosition{"a.js", 1, 5}},
        {1, 900, SourcePosition{"a.js", 1, 5}},
        {2, 1, SourcePosition{"lib/b.ts", 1, 1}},
        {2, 6, SourcePosition{"lib/b.ts", 1, 3}},
        {2, 8, std::nullopt}, // a segment that maps to no source
        {3, 1, std::nullopt}, // a line without segments
        {4, 1, std::nullopt}, // before the line's first segment
        {4, 3, SourcePosition{"lib/b.ts", 124, 3}},
        {5, 1, std::nullopt}, // past the last line
        {0, 1, std::nullopt},
        {1, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.column));
        EXPECT_EQ(map->originalPosition(c.line, c.column), c.expected);
    }
}

TEST(SourceMap, SourceRootPrefixesEverySource) {
    // The root has no trailing slash, so the parser has to put one between it and the source name.
    const auto map = SourceMap::parse(mapWith("AAAA", R"("sourceRoot":"src",)"));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->originalPosition(1, 1), (SourcePosition{"src/a.js", 1, 1}));
}

TEST(SourceMap, RefusesWhatIsNotAMapOrDoesNotDecode) {
    // The first four texts are wrong as documents; the rest are sound JSON from mapWith() with a
    // fault in the mappings only. A segment of this format has one, four or five fields, which
    // rules out two and six.
    const std::pair<std::string, std::string> cases[] = {
        {"not JSON", "{"},
        {"an array", "[]"},
        {"version 2", R"({"version":2,"sources":[],"mappings":""})"},
        {"no mappings", R"({"version":3,"sources":["a.js"]})"},
        {"a letter outside base64", mapWith("AA!A")},
        {"a value cut short", mapWith("AAAg")},
        {"a value past 32 bits", mapWith("ggggggggB")},
        {"two fields", mapWith("AC")},
        {"six fields", mapWith("AAAAAA")},
        {"a source it does not list", mapWith("AEAA")},
        {"a negative line", mapWith("AADA")},
        {"a negative column", mapWith("AAAD")},
    };
    for (const auto& [what, text] : cases) {
        std::string error;
        EXPECT_FALSE(SourceMap::parse(text, &error).has_value()) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

} // namespace
