#include "platform/regex/Regex.h"

#include "platform/log/SystemLog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const kRtpPattern = R"((?mi)^\s*RTP\s*=\s*(.+?)\s*$)";

TEST(Regex, FirstGroupOfTheFirstMatch) {
    struct Case {
        const char* text;
        const char* group;
    } cases[] = {
        // Inline flags: case is ignored and anchors hold at every line.
        {"[RPG_RT]\nrtp = Base \nOther=1\n", "Base"},
        {"[RPG_RT]\r\nRTP=2000\r\nRTP=2003\r\n", "2000"},
        // Old Mac line ends break lines too.
        {"[RPG_RT]\rRTP=Classic\rFoo=1\r", "Classic"},
        // White space after the equals sign runs over the line break.
        {"RTP=\nFoo=1\n", "Foo=1"},
        {"  RtP\t=\tRTP Folder\t\n", "RTP Folder"},
        {"RTP=Ünïcødé\n", "Ünïcødé"},
        // No-break spaces are white space as well.
        {"RTP=\u00a0Base\u00a0\n", "Base"},
    };
    const vivo::Regex regex(kRtpPattern);
    for (const auto& c : cases) {
        EXPECT_EQ(regex.firstGroup(c.text), std::optional<std::string>(c.group)) << c.text;
    }
}

TEST(Regex, NoMatch) {
    const vivo::Regex regex(kRtpPattern);
    for (const char* text : {"", "[RPG_RT]\nFullPackageFlag=1\n", "XRTP=Base\n", "RTP Base\n"}) {
        EXPECT_EQ(regex.firstGroup(text), std::nullopt) << text;
        EXPECT_FALSE(regex.matches(text)) << text;
    }
    EXPECT_FALSE(regex.matches(std::string_view()));
}

TEST(Regex, AnchorsWithoutMultilineHoldAtTheWholeText) {
    const vivo::Regex regex(R"(^Save\d+\.lsd$)");
    EXPECT_TRUE(regex.matches("Save01.lsd"));
    EXPECT_FALSE(regex.matches("Save01.lsd.bak"));
    EXPECT_FALSE(regex.matches("x\nSave01.lsd"));
    EXPECT_FALSE(regex.matches("save01.lsd"));
    // A name that is not valid UTF-8 is simply not matched.
    EXPECT_FALSE(regex.matches("Save01\xff.lsd"));
}

TEST(Regex, MatchPcreCannotFinishIsNoMatchAndOneLogLine) {
    // The lazy group and the trailing blanks backtrack past PCRE2's match limit.
    const std::string text = "[RPG_RT]\nRTP=2000" + std::string(5000, ' ') + "x";
    const vivo::Regex regex(kRtpPattern);
    vivo::ScopedLogCapture capture;

    EXPECT_EQ(regex.firstGroup(text), std::nullopt);
    EXPECT_FALSE(regex.matches(text));

    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("[VivoZizEzererev][iOS] regex match failed: ")) << line;
        EXPECT_NE(line.find("match limit"), std::string::npos) << line;
    }
}

TEST(Regex, UnsetAndMissingGroups) {
    const vivo::Regex regex("a(b)?(c)");
    EXPECT_EQ(regex.firstGroup("ac", 1), std::optional<std::string>(""));
    EXPECT_EQ(regex.firstGroup("abc", 0), std::optional<std::string>("abc"));
    EXPECT_EQ(regex.firstGroup("xac", 2), std::optional<std::string>("c"));
    EXPECT_THROW(regex.firstGroup("ac", 3), std::out_of_range);
}

TEST(Regex, BadPatternThrowsWithPcreMessage) {
    try {
        vivo::Regex regex("(?mi)RTP=(unclosed");
        FAIL() << "a bad pattern compiled";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("missing closing parenthesis"), std::string::npos)
            << error.what();
    }
}

} // namespace
