/*
 * Checks the one-line status text of a runtime and the fields it is built from, mostly without any
 * core. A typical test changes one input and compares two views of it: the getter, which returns
 * the kept value, and the status, where line breaks are replaced so that the text stays on one
 * line. Only the test of the rates starts a core, through the shared fixture. The last test reads
 * the status while another thread writes the fields.
 */
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/RuntimeWithTestCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

using vivo::VivoZizEzererevRuntime;

TEST(RuntimeStatus, FreshRuntimeAnswersTheInitialText) {
    VivoZizEzererevRuntime runtime;
    // Compared as a whole, so field names, order, spacing and number formats are all fixed. An
    // absent core log or content shows as "-", while an unset save path or error leaves nothing
    // after the equals sign.
    EXPECT_EQ(runtime.statusString(),
              "running=0 loaded=0 window=0 core=EasyRPG Player coreVer=unknown ticks=0 frames=0 "
              "size=0x0 fast=1 pxFmt=1 aq=0 ap=0 sr=44100.0 fps=60.0 saveWatch=0 savePath= "
              "clog=- content=- err=");
}

TEST(RuntimeStatus, ConfigureStoresPathsUnquotedAndEmptiesTheLastError) {
    VivoZizEzererevRuntime runtime;
    // Planted so that there is an error for the configure call to clear.
    runtime.setLastError("core-missing");
    runtime.configureWithGamePath("/games/my game", "/saves with blanks", "/core.so");
    EXPECT_EQ(runtime.gamePath(), "/games/my game");
    EXPECT_EQ(runtime.corePath(), "/core.so");
    const auto status = runtime.statusString();
    EXPECT_NE(status.find(" savePath=/saves with blanks clog=- "), std::string::npos) << status;
    // The error is the last field, so a text ending in " err=" has none.
    EXPECT_TRUE(status.ends_with(" err=")) << status;

    runtime.configureWithGamePath(std::nullopt, std::nullopt, std::nullopt);
    // A path that is not given is stored as an empty string, which also replaces the earlier one.
    EXPECT_EQ(runtime.gamePath(), "");
    EXPECT_EQ(runtime.corePath(), "");
    EXPECT_NE(runtime.statusString().find(" savePath= clog="), std::string::npos);
}

TEST(RuntimeStatus, ViewsAreCountedAndKept) {
    VivoZizEzererevRuntime runtime;
    const auto before = runtime.statusString();
    const auto first = runtime.createRenderView();
    const auto second = runtime.createRenderView();
    EXPECT_NE(first, second);
    const auto after = runtime.statusString();
    EXPECT_NE(after.find(" window=2 "), std::string::npos);
    auto expected = before;
    // Only the window count may differ between the two texts; 8 is the length of "window=0".
    expected.replace(expected.find("window=0"), 8, "window=2");
    EXPECT_EQ(after, expected);
}

TEST(RuntimeStatus, FastMultiplierIsClamped) {
    VivoZizEzererevRuntime runtime;
    // The range is 1 to 20. The extremes show that clamping happens at full width: INT64_MAX cut
    // to 32 bits would be -1 and end up as 1 instead of 20.
    const std::pair<int64_t, int64_t> cases[] = {
        {0, 1}, {-5, 1}, {1, 1}, {7, 7}, {20, 20}, {25, 20}, {INT64_MIN, 1}, {INT64_MAX, 20}};
    for (const auto& [given, stored] : cases) {
        runtime.setFastMultiplier(given);
        EXPECT_EQ(runtime.fastMultiplier(), stored) << given;
    }
}

// The status is one line: each line break inside the core's message shows as
// one blank there, while the kept message itself is unchanged.
TEST(RuntimeStatus, CoreLogLineBreaksShowAsBlanks) {
    VivoZizEzererevRuntime runtime;
    // The literal is split before "eight" because a hex escape takes in every hex digit that
    // follows, and e is one.
    const std::string message = "L1 one\ntwo\r\nthree\vfour\ffive\xC2\x85six\xE2\x80\xA8"
                                "seven\xE2\x80\xA9"
                                "eight\tnine";
    runtime.recordCoreLog(message);
    const auto status = runtime.statusString();
    // CR LF is two breaks and gives two blanks, while the multi-byte separators give one blank
    // each. The tab is no line break and stays.
    EXPECT_NE(status.find(" clog=L1 one two  three four five six seven eight\tnine content=- "),
              std::string::npos)
        << status;
    EXPECT_EQ(status.find_first_of("\r\n\v\f"), std::string::npos);
    EXPECT_EQ(runtime.coreLogTail(), message);
}

TEST(RuntimeStatus, PathsWithLineBreaksStayOnOneLine) {
    VivoZizEzererevRuntime runtime;
    runtime.configureWithGamePath("/games/one", "/saves/two\nlines\r", std::nullopt);
    const auto status = runtime.statusString();
    EXPECT_NE(status.find(" savePath=/saves/two lines  clog="), std::string::npos) << status;
    EXPECT_EQ(status.find_first_of("\r\n"), std::string::npos);
}

class RuntimeStatusOfARun : public vivo::test::RuntimeWithTestCore {};

// Rates print whole with one decimal, however many digits they take.
TEST_F(RuntimeStatusOfARun, AbsurdRatesPrintWhole) {
    core.set_av_info(1e300, 123456789012345678901234567890.0);
    start();
    const auto printed = [](double value) {
        // 1e300 takes 301 digits, a point and one decimal, 303 characters in all, so 512 is ample.
        std::vector<char> text(512);
        std::snprintf(text.data(), text.size(), "%.1f", value);
        return std::string(text.data());
    };
    const auto status = runtime->statusString();
    EXPECT_NE(status.find(" sr=" + printed(123456789012345678901234567890.0) +
                          " fps=" + printed(1e300) + " saveWatch="),
              std::string::npos)
        << status;
    EXPECT_EQ(printed(1e300).size(), 303u);
}

// Status reads on another thread while the main thread replaces string fields
// must not tear (run under the sanitizers).
TEST(RuntimeStatus, ReadsRaceFreeWithWriters) {
    VivoZizEzererevRuntime runtime;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            runtime.recordCoreLog("L1 line " + std::to_string(i));
            runtime.setLastError(i % 2 ? "core-exited" : "");
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const auto status = runtime.statusString();
        // A torn read is for the sanitizers to find; this only checks that each text is whole
        // enough to begin properly.
        ASSERT_EQ(status.rfind("running=0 ", 0), 0u);
    }
    writer.join();
    // After the join the last write must be the one that shows.
    EXPECT_NE(runtime.statusString().find("clog=L1 line 1999 "), std::string::npos);
}

} // namespace
