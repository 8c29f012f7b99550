/*
 * Checks how text is cut into lines and trimmed, over byte strings that mix ASCII with UTF-8
 * breaks and spaces. A helper drains the line reader for both cutting tests, and the first table
 * also goes through the function that returns its lines at once, so the two must agree.
 */
#include "runtime/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    vivo::LineReader reader(text);
    // Ends when the reader has no line left, not at an empty line: "a\n" must give "a" and then
    // "".
    while (const auto line = reader.next()) {
        lines.emplace_back(*line);
    }
    return lines;
}

TEST(TextLines, EveryLineBreakEndsALine) {
    // CR and LF are a break each, so "a\r\nb" has an empty line in the middle. Literals are split
    // where a letter from a to f follows a hex escape, which would take it in as a digit.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\n", {"a", ""}},
        {"a\r\nb", {"a", "", "b"}},
        {"a\vb\fc\rd", {"a", "b", "c", "d"}},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9"
         "d",
         {"a", "b", "c", "d"}},
        // Near misses stay inside the line.
        {"\xC2\xA0\xE2\x80\xAA\xC2\x84\t", {"\xC2\xA0\xE2\x80\xAA\xC2\x84\t"}},
        {"\n\n", {"", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linesOf(c.text), c.lines) << testing::PrintToString(c.text);
        EXPECT_EQ(vivo::splitLines(c.text), c.lines) << testing::PrintToString(c.text);
    }
}

// Long lines are searched eight bytes at a time: a break must be found at
// every offset within a word, whatever surrounds it.
TEST(TextLines, BreaksAreFoundAtEveryOffset) {
    const std::string breaks[] = {"\n", "\r", "\v", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    const std::string fillers[] = {"a", " ", "\t", "\xC3\xA9", "\xE3\x80\x80", "\xC2\xA0"};
    for (const std::string& lineBreak : breaks) {
        for (const std::string& filler : fillers) {
            for (size_t before = 0; before < 20; ++before) {
                std::string first;
                for (size_t index = 0; index < before; ++index) {
                    first += filler;
                }
                // The x keeps the middle line from being empty when there is no filler. With three
                // two-byte fillers and a one-byte break, the breaks stand at bytes 6 and 20.
                const std::string second = first + "x" + first;
                const std::string text = first + lineBreak + second + lineBreak + first;
                EXPECT_EQ(linesOf(text), (std::vector<std::string>{first, second, first}))
                    << testing::PrintToString(text);
            }
        }
    }
}

TEST(TextLines, TrimmedDropsWhiteSpaceAndBreaksAtBothEnds) {
    // Only the ends are cut: the space inside "a b" stays.
    struct Case {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {" \t[Input]\t ", "[Input]"},
        {"\xC2\xA0\xE3\x80\x80"
         "a b\xE2\x80\xAF\xC2\x85",
         "a b"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE2\x80\x8B"
         "a",
         "\xE2\x80\x8B"
         "a"}, // a zero-width space is none
        {" \n\r\v\f\t", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vivo::trimmed(c.text), c.trimmed) << testing::PrintToString(c.text);
    }
}

} // namespace
