/*
 * Checks how the text of a script failure becomes a report with a title, a place, a stack and an
 * excerpt of the source. The tests go from the parts to the whole and back: placeOfFrame reads one
 * stack line, fromScriptFailure combines the frames with the files of a folder, and codeFrameAt is
 * then tried alone at the edges of a file. The tests that need source text share a fixture with
 * one small script in a temporary folder.
 */
#include "app/dev/ScriptErrorReport.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using vivo::placeOfFrame;
using vivo::ScriptErrorReport;
using vivo::SourcePlace;

TEST(ScriptErrorReport, ReadsThePlaceAtTheEndOfAFrame) {
    const struct {
        std::string frame;
        std::optional<std::string> file;
        int line;
        int column;
    } cases[] = {
        {"    at explode (lib/explode.js:4:15)", "lib/explode.js", 4, 15},
        {"    at index.js:25:5", "index.js", 25, 5},
        // A name may hold parentheses and colons of its own.
        {"    at <anonymous> (a:b) (lib/x.js:1:2)", "lib/x.js", 1, 2},
        {"    at file:///tmp/app/Resources/main.jsbundle:10:3",
         "file:///tmp/app/Resources/main.jsbundle", 10, 3},
        {"    at native code", std::nullopt, 0, 0},
        {"    at lib/x.js:0:1", std::nullopt, 0, 0},
        {"    at lib/x.js:4:x", std::nullopt, 0, 0},
        {"    at f (lib/x.js:4)", std::nullopt, 0, 0},
    };
    for (const auto& item : cases) {
        const auto place = placeOfFrame(item.frame);
        // Has to be an ASSERT: with a mere EXPECT, a place found where none is expected would go
        // on to read the empty item.file.
        ASSERT_EQ(place.has_value(), item.file.has_value()) << item.frame;
        if (place) {
            EXPECT_EQ(place->file, *item.file) << item.frame;
            EXPECT_EQ(place->line, item.line) << item.frame;
            EXPECT_EQ(place->column, item.column) << item.frame;
        }
    }
}

class ScriptErrorReportInFolder : public ::testing::Test {
  protected:
    ScriptErrorReportInFolder() {
        std::filesystem::create_directories(folder_.join("lib"));
        // Six short lines, each naming its own number, so an excerpt shows at once which lines it
        // took. The temporary stream closes at the end of the statement, so the text is on disk
        // before a test reads it.
        std::ofstream(folder_.join("lib/x.js")) << "one\ntwo\nthree\nfour\nfive\nsix\n";
    }
    vivo::test::TempDir folder_;
};

// The place is the first frame in the author's files: the host's own
// scripts and the unmapped bundle are passed over.
TEST_F(ScriptErrorReportInFolder, PlacesAScriptFailureAtTheFirstFrameOfTheAuthorsFiles) {
    const auto report =
        ScriptErrorReport::fromScriptFailure("Uncaught Error: boom\nsecond line\n"
                                             "    at call (vivo-prelude.js:80:10)\n"
                                             "    at file:///app/Resources/main.jsbundle:3:1\n"
                                             "    at fail (lib/x.js:3:2)\n"
                                             "    at index.js:9:1",
                                             folder_.path());
    // Everything before the first frame is the title, even when the message runs over several
    // lines.
    EXPECT_EQ(report.title, "Uncaught Error: boom\nsecond line");
    ASSERT_TRUE(report.place);
    EXPECT_EQ(report.place->file, "lib/x.js");
    // The stack keeps all four frames, including the two passed over for the place. They are
    // stored without their indentation, which text() puts back.
    EXPECT_EQ(report.stack.size(), 4u);
    EXPECT_EQ(report.stack[2], "at fail (lib/x.js:3:2)");
    EXPECT_EQ(report.codeFrame, (std::vector<std::string>{"  1 | one", "  2 | two", "> 3 | three",
                                                          "    |  ^", "  4 | four", "  5 | five"}));
    EXPECT_EQ(report.text(), "Uncaught Error: boom\nsecond line\n  lib/x.js:3:2\n  1 | one\n"
                             "  2 | two\n> 3 | three\n    |  ^\n  4 | four\n  5 | five\n"
                             "    at call (vivo-prelude.js:80:10)\n"
                             "    at file:///app/Resources/main.jsbundle:3:1\n"
                             "    at fail (lib/x.js:3:2)\n    at index.js:9:1\n");
}

TEST_F(ScriptErrorReportInFolder, CodeFramesStopAtTheFilesEdges) {
    const struct {
        SourcePlace place;
        std::vector<std::string> frame;
    } cases[] = {
        {{"lib/x.js", 1, 1}, {"> 1 | one", "    | ^", "  2 | two", "  3 | three"}},
        {{"lib/x.js", 6, 3}, {"  4 | four", "  5 | five", "> 6 | six", "    |   ^"}},
        {{"lib/x.js", 7, 1}, {}},
        {{"lib/missing.js", 1, 1}, {}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(vivo::codeFrameAt(folder_.path(), item.place), item.frame)
            << item.place.file << ":" << item.place.line;
    }
}

} // namespace
