/*
 * Tests the bound on links that were delivered but not yet handled by the script. A link counts
 * from the moment deliver accepts it until its InFlight token is destroyed, so StuckScript fills
 * the bound by hoarding tokens and frees room by dropping them. The first test drives
 * IncomingLinks directly, with and without a receiver; the second sends links through a
 * LinkChannel socket to see the refusal reach the sender.
 */
#include "app/framework/IncomingLinks.h"
#include "app/framework/LinkChannel.h"
#include "platform/log/SystemLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using vivo::IncomingLinks;

// The limits are spelled out in the text and lineCount matches whole lines, so changing either
// bound means changing this string too.
constexpr const char* kRefusedLine =
    "links refused: 64 links or 1048576 bytes already wait for the script";

// A script that never finishes handling: every link it was given stays in
// flight until the test lets it go.
struct StuckScript {
    std::mutex lock;
    std::vector<IncomingLinks::InFlight> unhandled;
    IncomingLinks::Receiver receiver() {
        // Moving the token into the vector is what keeps the link counted; a token dropped here
        // would free its room at once.
        return [this](const std::string&, IncomingLinks::InFlight inFlight) {
            std::lock_guard guard(lock);
            unhandled.push_back(std::move(inFlight));
        };
    }
    void handleOne() {
        std::lock_guard guard(lock);
        unhandled.pop_back();
    }
    void handleAll() {
        std::lock_guard guard(lock);
        unhandled.clear();
    }
};

size_t lineCount(const vivo::ScopedLogCapture& log, const std::string& line) {
    const auto lines = log.lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST(IncomingLinksBound, RefusesBeyondTheBoundWhetherOrNotTheScriptListens) {
    struct Case {
        const char* name;
        bool listening;
        size_t linkSize;
        size_t taken;
    };
    // Small links hit the count first: 64 of 16 bytes make only 1024 bytes. Links of 65536 bytes
    // hit the byte bound first, at 1048576 / 65536 = 16.
    const Case cases[] = {
        {"count, listening", true, 16, IncomingLinks::kMaxInFlight},
        {"count, not listening", false, 16, IncomingLinks::kMaxInFlight},
        {"bytes, listening", true, 64 * 1024, IncomingLinks::kMaxInFlightBytes / (64 * 1024)},
        {"bytes, not listening", false, 64 * 1024, IncomingLinks::kMaxInFlightBytes / (64 * 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IncomingLinks links;
        StuckScript script;
        if (c.listening) {
            links.setReceiver(script.receiver());
        }
        vivo::ScopedLogCapture log;
        const std::string url(c.linkSize, 'a');
        size_t taken = 0;
        // The cap on attempts ends the loop even if deliver never refuses.
        while (taken < 10 * IncomingLinks::kMaxInFlight && links.deliver(url)) {
            ++taken;
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_FALSE(links.deliver("app://small"));
        // One line for the whole burst, not one per refused link.
        EXPECT_EQ(lineCount(log, kRefusedLine), 1u) << testing::PrintToString(log.lines());

        // Links handed to a late receiver still count until it handled them.
        if (!c.listening) {
            links.setReceiver(script.receiver());
            EXPECT_FALSE(links.deliver(url));
        }
        // One handled link makes room for exactly one more, and that brief gap must not log the
        // refusal again.
        script.handleOne();
        EXPECT_TRUE(links.deliver(url));
        EXPECT_FALSE(links.deliver(url));
        EXPECT_EQ(lineCount(log, kRefusedLine), 1u);

        // Once the script caught up, a new flood is logged again.
        script.handleAll();
        for (size_t index = 0; index < c.taken; ++index) {
            EXPECT_TRUE(links.deliver(url));
        }
        EXPECT_FALSE(links.deliver(url));
        EXPECT_EQ(lineCount(log, kRefusedLine), 2u);
        // The receiver points into script, which is destroyed before links, so it is removed
        // first.
        links.clearReceiver();
    }
}

TEST(IncomingLinksBound, TheSenderLearnsItsLinkWasRefused) {
    vivo::test::TempDir folder;
    const auto socketPath = folder.join("links.sock");
    IncomingLinks links;
    StuckScript script;
    links.setReceiver(script.receiver());
    vivo::ScopedLogCapture log;
    using vivo::LinkChannel;
    LinkChannel channel(socketPath, [&](const std::string& url) { return links.deliver(url); });
    ASSERT_TRUE(channel.listening());
    const std::string url(LinkChannel::kMaxLinkSize, 'a');
    // Rounding down leaves less room than one more link needs, so the next send must be refused.
    const size_t fits = IncomingLinks::kMaxInFlightBytes / url.size();
    for (size_t index = 0; index < fits; ++index) {
        EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, url), LinkChannel::Handover::taken);
    }
    EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, url), LinkChannel::Handover::refused);
    script.handleOne();
    EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, url), LinkChannel::Handover::taken);
    links.clearReceiver();
}

} // namespace
