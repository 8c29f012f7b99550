#include "runtime/RtpEntry.h"

#include "platform/regex/Regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the INI line pattern itself finds, for texts short enough for it.
std::string entryByPattern(const std::string& text) {
    static const vivo::Regex line(R"((?mi)^\s*RTP\s*=\s*(.+?)\s*$)");
    static const vivo::Regex trim(R"((?s)^\s*(.*?)\s*$)");
    const std::optional<std::string> group = line.firstGroup(text);
    return group ? trim.firstGroup(*group).value_or("") : "";
}

TEST(RtpEntry, NamesWhatTheLinePatternFinds) {
    struct Case {
        std::string text;
        std::string entry;
    } cases[] = {
        {"", ""},
        {"[RPG_RT]\nRTP=2000\n", "2000"},
        {"[RPG_RT]\nrtp = Base \nOther=1\n", "Base"},
        {"  RtP\t=\tRTP Folder\t\n", "RTP Folder"},
        {"[RPG_RT]\r\nRTP=2000\r\nRTP=2003\r\n", "2000"},
        {"RTP=\nFoo=1\n", "Foo=1"},
        {"RTP\n=\n\n  Base\n", "Base"},
        {"RTP=   ", ""},
        {"RTP=\n\n\n", ""},
        {"RTP= \t\nRTP=Later\n", "RTP=Later"},
        // Only the first line that holds the key counts.
        {"RTP=\nRTP=Second\n", "RTP=Second"},
        {"RTP Base\nRTP=Second\n", "Second"},
        {"XRTP=Base\nFoo RTP=Base\n", ""},
        {"[RPG_RT]\nFullPackageFlag=1\n", ""},
        {"RTPX=Base\nRTP=Real", "Real"},
        // Every line break starts a line; other white space does not.
        {"x\rRTP=Classic\rFoo=1\r", "Classic"},
        {"x\vRTP=A", "A"},
        {"x\fRTP=A", "A"},
        {"x\xC2\x85RTP=A\xC2\x85y", "A"},
        {"x\xE2\x80\xA8RTP=A\xE2\x80\xA9y", "A"},
        {"x RTP=A\n", ""},
        {"x\xC2\xA0RTP=A\n", ""},
        // Unicode white space, U+180E included; U+200B is none.
        {"RTP=\xC2\xA0"
         "Base\xC2\xA0\n",
         "Base"},
        {"\xE3\x80\x80RTP\xE1\xA0\x8E=\xE2\x80\x8A"
         "Base\xE2\x80\xAF",
         "Base"},
        {"RTP=\xE2\x80\x8B"
         "Base",
         "\xE2\x80\x8B"
         "Base"},
        {"RTP=Caf\xC3\xA9 Cr\xC3\xA8me \n", "Caf\xC3\xA9 Cr\xC3\xA8me"},
        {"RTP=a=b ; c\n", "a=b ; c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(vivo::rtpEntryOf(c.text), c.entry);
        EXPECT_EQ(entryByPattern(c.text), c.entry) << "the table disagrees with the pattern";
    }
}

// Blanks and the rest of a line are passed eight bytes at a time: the entry
// must not depend on where a word boundary falls.
TEST(RtpEntry, AgreesWithThePatternAtEveryOffset) {
    const std::string lineBreaks[] = {"\n", "\r\n", "\v", "\xC2\x85", "\xE2\x80\xA8"};
    const std::string fillers[] = {" ", "\t", "a", "\xC3\xA9", "\xE3\x80\x80", "\xE1\xA0\x8E"};
    for (const std::string& lineBreak : lineBreaks) {
        for (const std::string& filler : fillers) {
            for (size_t count = 0; count < 18; ++count) {
                std::string run;
                for (size_t index = 0; index < count; ++index) {
                    run += filler;
                }
                for (const std::string& text : {
                         run + lineBreak + run + "RTP" + run + "=" + run + "Base" + run + lineBreak,
                         "x" + run + "RTP=No" + lineBreak + run + "rtp" + run + lineBreak + "=" +
                             run + "Yes" + run,
                         "[RPG_RT]" + run + lineBreak + "RTP" + run + "X" + lineBreak + run +
                             "RTP=" + run + lineBreak + run,
                     }) {
                    EXPECT_EQ(vivo::rtpEntryOf(text), entryByPattern(text))
                        << testing::PrintToString(text);
                }
            }
        }
    }
}

// Shapes on which the pattern backtracks without end: the scan answers as the
// pattern would have, had it finished.
TEST(RtpEntry, HostileShapesAnswerNormally) {
    const std::string blanks(5000, ' ');
    EXPECT_EQ(vivo::rtpEntryOf("[RPG_RT]\nRTP=2000" + blanks + "x"), "2000" + blanks + "x");
    EXPECT_EQ(vivo::rtpEntryOf("RTP=" + blanks + "\n" + blanks + "Base" + blanks), "Base");

    const std::string lineBreaks(100 * 1024, '\n');
    EXPECT_EQ(vivo::rtpEntryOf("[RPG_RT]\n" + lineBreaks), "");
    EXPECT_EQ(vivo::rtpEntryOf("[RPG_RT]" + lineBreaks + "RTP=Base"), "Base");
    EXPECT_EQ(vivo::rtpEntryOf("RTP=" + lineBreaks), "");

    std::string manyKeys;
    for (int line = 0; line < 20000; ++line) {
        manyKeys += "RTP \r\n";
    }
    EXPECT_EQ(vivo::rtpEntryOf(manyKeys + "RTP=Last"), "Last");
}

} // namespace
