/*
 * Checks how StackMapping rewrites script stack frames of the form name@place:line:column with the
 * help of a source map registered for a script's URL. describeFrame() turns one frame into text
 * for a reader, while mapStack() handles a whole stack and keeps the frame form. A place without a
 * mapping keeps its own URL, line and column.
 */
#include "bridge/js/StackMapping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vivo::js::StackMapping;

const std::string kBundle = "file:///app/Resources/main.jsbundle";

// Line 1 column 0 -> index.js 3:5; line 2 column 4 -> lib/explode.js 4:11.
StackMapping mappingOfTheBundle() {
    // The map is filed under the bundle's URL, so only frames that carry exactly this URL are
    // looked up in it.
    StackMapping mapping;
    mapping.addSourceMap(
        kBundle, R"({"version":3,"sources":["index.js","lib/explode.js"],"mappings":"AAEI;ICCM"})");
    return mapping;
}

TEST(StackMapping, DescribesEachFrameAtItsSourcePlace) {
    auto mapping = mappingOfTheBundle();
    const std::pair<std::string, std::string> cases[] = {
        {"explode@" + kBundle + ":2:5", "explode (lib/explode.js:4:11)"},
        {"global code@" + kBundle + ":1:1", "index.js:3:5"},
        {"@" + kBundle + ":1:3", "index.js:3:5"},
        {"[native code]", "[native code]"},
        {"forEach@[native code]", "forEach ([native code])"},
        // Another script, and places the map does not cover, stay as they are.
        {"helper@vivo-prelude.js:40:12", "helper (vivo-prelude.js:40:12)"},
        {"late@" + kBundle + ":9:1", "late (" + kBundle + ":9:1)"},
        {"early@" + kBundle + ":2:1", "early (" + kBundle + ":2:1)"},
    };
    for (const auto& [frame, described] : cases) {
        EXPECT_EQ(mapping.describeFrame(frame), described) << frame;
    }
}

TEST(StackMapping, MapsAWholeStackKeepingItsFrameForm) {
    auto mapping = mappingOfTheBundle();
    EXPECT_EQ(mapping.mapStack("explode@" + kBundle + ":2:5\nmap@[native code]\nglobal code@" +
                               kBundle + ":1:1"),
              "explode@lib/explode.js:4:11\nmap@[native code]\nglobal code@index.js:3:5");
    // Mapped once, a stack is left alone the second time.
    EXPECT_EQ(mapping.mapStack("explode@lib/explode.js:4:11"), "explode@lib/explode.js:4:11");
}

TEST(StackMapping, ABrokenMapLeavesTheBundlesPlaces) {
    StackMapping mapping;
    // The segment refers to a source while the list is empty, so the map does not parse. Adding it
    // must not throw, and the bundle is then treated as having no map.
    mapping.addSourceMap(kBundle, R"({"version":3,"sources":[],"mappings":"AAAA"})");
    const std::string frame = "explode@" + kBundle + ":1:1";
    EXPECT_EQ(mapping.mapStack(frame), frame);
    EXPECT_FALSE(mapping.originalPosition(kBundle, 1, 1).has_value());
}

} // namespace
