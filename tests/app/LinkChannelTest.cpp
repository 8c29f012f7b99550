/*
 * Exercises LinkChannel over real Unix sockets in a temporary folder, and the IncomingLinks queue
 * by direct calls. A Received object collects what a channel delivers, under a lock because the
 * sink may run on another thread. The tests read it straight after a send, without waiting, so
 * they depend on a send answering true only once the sink has taken the link.
 */
#include "app/platform/LinkChannel.h"
#include "app/platform/IncomingLinks.h"
#include "platform/bundle/AppBundle.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using vivo::LinkChannel;
using vivo::test::ScopedEnvironment;
using vivo::test::TempDir;

// What a channel received, safe to read from the test's thread.
struct Received {
    std::mutex lock;
    std::vector<std::string> links;
    // The returned function holds a pointer to this object, so a Received must be declared before
    // its channel and outlive it.
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& url) {
            std::lock_guard guard(lock);
            links.push_back(url);
        };
    }
    // Returns a copy, so the caller compares without holding the lock.
    std::vector<std::string> snapshot() {
        std::lock_guard guard(lock);
        return links;
    }
};

class LinkChannelTest : public testing::Test {
  protected:
    TempDir folder;
    // Declared after folder, since members are initialised in order and this one uses it.
    std::string socketPath = folder.join("links.sock");
};

TEST_F(LinkChannelTest, DeliversEachLinkToTheListeningApp) {
    Received received;
    {
        LinkChannel channel(socketPath, received.sink());
        ASSERT_TRUE(channel.listening());
        // Exactly kMaxLinkSize bytes must pass; one byte more is refused below.
        const std::string longest(LinkChannel::kMaxLinkSize, 'a');
        EXPECT_TRUE(LinkChannel::sendToRunningApp(socketPath, "app://one"));
        EXPECT_TRUE(LinkChannel::sendToRunningApp(socketPath, "https://example.org/two words"));
        EXPECT_TRUE(LinkChannel::sendToRunningApp(socketPath, longest));
        // Confirmed only when taken: nothing empty, too long or with a NUL.
        EXPECT_FALSE(LinkChannel::sendToRunningApp(socketPath, ""));
        EXPECT_FALSE(LinkChannel::sendToRunningApp(socketPath, longest + "a"));
        // The explicit length 3 keeps the NUL and the "b"; without it the string would end at "a"
        // and be a valid link.
        EXPECT_FALSE(LinkChannel::sendToRunningApp(socketPath, std::string("a\0b", 3)));
        EXPECT_EQ(received.snapshot(), (std::vector<std::string>{
                                           "app://one", "https://example.org/two words", longest}));
    }
    // The socket goes with the app.
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    EXPECT_FALSE(LinkChannel::sendToRunningApp(socketPath, "app://late"));
}

TEST_F(LinkChannelTest, ReplacesAStaleSocketButNotALiveOne) {
    // A socket file whose app ended without removing it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // bind creates the socket file and close does not remove it, which leaves the stale file this
    // test needs.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::exists(socketPath));

    Received first;
    Received second;
    LinkChannel running(socketPath, first.sink());
    ASSERT_TRUE(running.listening());
    {
        // The inner scope destroys this channel before the next send, so its destructor is also
        // shown not to remove the other's socket.
        LinkChannel another(socketPath, second.sink());
        EXPECT_FALSE(another.listening());
    }
    // The one that did not listen left the running app's socket alone.
    EXPECT_TRUE(LinkChannel::sendToRunningApp(socketPath, "app://still"));
    EXPECT_EQ(first.snapshot(), std::vector<std::string>{"app://still"});
    EXPECT_TRUE(second.snapshot().empty());
}

TEST_F(LinkChannelTest, OneSocketPerAppFolderInTheRuntimeFolder) {
    const auto previous = vivo::AppBundle::current();
    const ScopedEnvironment runtime{"XDG_RUNTIME_DIR", folder.mkdir("runtime")};
    const auto appA = folder.mkdir("apps/a");
    const auto appB = folder.mkdir("apps/b");
    std::filesystem::create_directory_symlink(appA, folder.join("link-to-a"));
    vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(appA));
    const auto a = LinkChannel::socketPathFor(appA);
    const auto b = LinkChannel::socketPathFor(appB);
    const auto aByLink = LinkChannel::socketPathFor(folder.join("link-to-a"));
    // Put back before the ASSERT, which would otherwise leave the test with the changed bundle.
    vivo::AppBundle::setCurrent(previous);
    ASSERT_TRUE(a && b && aByLink);
    // A folder and a symlink to it must share one socket, or a link sent by one path would miss
    // the app started by the other.
    EXPECT_EQ(*a, *aByLink);
    EXPECT_NE(*a, *b);
    // rfind from position 0 answers 0 only when the path starts with the runtime folder.
    EXPECT_EQ(a->rfind(folder.join("runtime/"), 0), 0u) << *a;
}

TEST(IncomingLinks, LinksWaitForAReceiverInOrder) {
    auto& links = vivo::IncomingLinks::shared();
    std::vector<std::string> heard;
    links.deliver("app://1");
    links.deliver("app://2");
    // Links 1 and 2 are handed over here, ahead of link 3, which goes straight to the receiver.
    links.setReceiver([&](const std::string& url) { heard.push_back(url); });
    links.deliver("app://3");
    links.clearReceiver();
    links.deliver("app://4");
    EXPECT_EQ(heard, (std::vector<std::string>{"app://1", "app://2", "app://3"}));
    // Link 4 arrived with no receiver set, so it waited for this one; the prefix shows which
    // receiver got it.
    links.setReceiver([&](const std::string& url) { heard.push_back("again " + url); });
    // The receiver refers to the local vector, so it must be cleared before the test returns.
    links.clearReceiver();
    EXPECT_EQ(heard.back(), "again app://4");
}

} // namespace
