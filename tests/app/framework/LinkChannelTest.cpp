/*
 * Exercises handing a link to an app that already runs, over a Unix-domain socket, and the
 * in-process holding of links until somebody receives them. The channel tests put a LinkChannel on
 * a path in a temporary folder, send to that path, and compare the sender's Handover answer with
 * what the sink stored. Raw sockets play the peers that stall, and a forked child plays another
 * user. The IncomingLinks tests share one process-wide object, so each ends with the waiting links
 * handed over and the receiver cleared, or the next would start with leftovers.
 */
#include "app/framework/LinkChannel.h"
#include "app/framework/IncomingLinks.h"
#include "platform/bundle/AppBundle.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vivo::LinkChannel;
using Handover = LinkChannel::Handover;
using vivo::test::ScopedEnvironment;
using vivo::test::TempDir;

// What a channel received, safe to read from the test's thread.
struct Received {
    // Held for the push and for the copy, since the sink may run while the test reads.
    std::mutex lock;
    std::vector<std::string> links;
    // The function keeps a bare pointer to this object, so a Received must outlive its channel;
    // the tests declare it first for that reason. It answers true for whatever it gets, so a
    // refusal seen by a sender was decided before the sink.
    std::function<bool(const std::string&)> sink() {
        return [this](const std::string& url) {
            std::lock_guard guard(lock);
            links.push_back(url);
            return true;
        };
    }
    // Returns a copy, so comparisons run without the lock.
    std::vector<std::string> snapshot() {
        std::lock_guard guard(lock);
        return links;
    }
};

class LinkChannelTest : public testing::Test {
  protected:
    // Must stay above socketPath, whose initializer calls it: members are initialized in the order
    // they are declared.
    TempDir folder;
    std::string socketPath = folder.join("links.sock");
};

TEST_F(LinkChannelTest, DeliversEachLinkToTheListeningApp) {
    Received received;
    {
        LinkChannel channel(socketPath, received.sink());
        ASSERT_TRUE(channel.listening());
        // The limit is inclusive: exactly kMaxLinkSize bytes are taken, and one byte more is
        // refused below.
        const std::string longest(LinkChannel::kMaxLinkSize, 'a');
        EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, "app://one"), Handover::taken);
        EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, "https://example.org/two words"),
                  Handover::taken);
        EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, longest), Handover::taken);
        // Confirmed only when taken: nothing empty, too long or with a NUL.
        // The sender still learns that an app runs there.
        EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, ""), Handover::refused);
        EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, longest + "a"), Handover::refused);
        // The length 3 is needed: built from the literal alone, the string would end at the NUL
        // and send a valid "a".
        EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, std::string("a\0b", 3)),
                  Handover::refused);
        // No wait is needed before reading: a sender hears "taken" only once the sink has the
        // link. The list also shows that the three refused sends left nothing behind.
        EXPECT_EQ(received.snapshot(), (std::vector<std::string>{
                                           "app://one", "https://example.org/two words", longest}));
    }
    // The socket goes with the app.
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    // Different from refused, so a sender can tell that no app is there from an app that declines
    // the link.
    EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, "app://late"), Handover::noneRuns);
}

TEST_F(LinkChannelTest, ReplacesAStaleSocketButNotALiveOne) {
    // A socket file whose app ended without removing it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Cuts a path that is too long for sun_path instead of overrunning it; the check that
    // socketPath exists would then fail.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding creates the file and closing the descriptor does not remove it, which leaves just
    // what a crashed app would leave.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::exists(socketPath));

    Received first;
    Received second;
    // A plain bind to an existing path fails with EADDRINUSE, so listening here proves that the
    // leftover file was replaced.
    LinkChannel running(socketPath, first.sink());
    ASSERT_TRUE(running.listening());
    {
        // Destroyed at the end of this block, so its destructor also gets the chance to remove a
        // socket it does not own.
        LinkChannel another(socketPath, second.sink());
        EXPECT_FALSE(another.listening());
    }
    // The one that did not listen left the running app's socket alone.
    EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, "app://still"), Handover::taken);
    EXPECT_EQ(first.snapshot(), std::vector<std::string>{"app://still"});
    EXPECT_TRUE(second.snapshot().empty());
}

TEST_F(LinkChannelTest, OneSocketPerAppFolderInTheRuntimeFolder) {
    // The current bundle is process-wide. It is put back before the first ASSERT, because a
    // failing ASSERT returns at once and would leave the changed bundle to later tests.
    const auto previous = vivo::AppBundle::current();
    const ScopedEnvironment runtime{"XDG_RUNTIME_DIR", folder.mkdir("runtime")};
    const auto appA = folder.mkdir("apps/a");
    const auto appB = folder.mkdir("apps/b");
    std::filesystem::create_directory_symlink(appA, folder.join("link-to-a"));
    // Stays the same for all three lookups, so a difference between the paths can come only from
    // the folder passed in.
    vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(appA));
    const auto a = LinkChannel::socketPathFor(appA);
    const auto b = LinkChannel::socketPathFor(appB);
    const auto aByLink = LinkChannel::socketPathFor(folder.join("link-to-a"));
    vivo::AppBundle::setCurrent(previous);
    ASSERT_TRUE(a && b && aByLink);
    // Two spellings of one folder must meet at one socket, or an app started through the link
    // would not find the one already running.
    EXPECT_EQ(*a, *aByLink);
    EXPECT_NE(*a, *b);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(a->rfind(folder.join("runtime/"), 0), 0u) << *a;
}

// A connected socket to `path` that sends `bytes` and then stays open.
int connectAndSend(const std::string& path, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // MSG_NOSIGNAL makes a peer that has hung up an error return instead of a SIGPIPE that would
    // end the test process. A short send counts as failure too.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and must close it. Nothing marks the end of the bytes, so the
    // reader is left waiting for more.
    return fd;
}

TEST_F(LinkChannelTest, APeerThatTricklesHoldsNeitherOtherPeersNorTheAppsEnd) {
    Received received;
    // Optional, so that the test can end the channel at a chosen moment while a peer is still
    // connected.
    std::optional<LinkChannel> channel;
    // The 200 ms deadline is far below the 30 s receive timeout used further down, so a dropped
    // peer is seen long before that wait runs out.
    channel.emplace(socketPath, received.sink(), std::chrono::milliseconds(200));
    ASSERT_TRUE(channel->listening());
    const int slow = connectAndSend(socketPath, "app://sl");
    ASSERT_GE(slow, 0);
    // Sent while the slow peer's link is still unfinished; a channel that read one peer to its end
    // before the next would delay it.
    EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, "app://quick"), Handover::taken);
    // Past its deadline the slow peer is dropped unheard, however it sends.
    const timeval wait{30, 0};
    ::setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char reply = 0;
    // Zero means the channel closed the connection. A reply byte would give 1 and a timeout -1, so
    // neither can pass for a drop.
    EXPECT_EQ(::recv(slow, &reply, 1, 0), 0);
    ::close(slow);
    // One still sending when the app ends does not keep it.
    const int lingering = connectAndSend(socketPath, "app://li");
    ASSERT_GE(lingering, 0);
    // Returning from here is the check: a destructor that waited for the lingering peer to finish
    // would hang the test.
    channel.reset();
    ::close(lingering);
    EXPECT_EQ(received.snapshot(), std::vector<std::string>{"app://quick"});
}

TEST_F(LinkChannelTest, TheSocketIsTheUsersAloneWhateverTheUmask) {
    const auto previous = vivo::AppBundle::current();
    const auto runtime = folder.mkdir("runtime");
    const ScopedEnvironment runtimeFolder{"XDG_RUNTIME_DIR", runtime};
    vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(folder.mkdir("app")));
    // With no bits masked, the 0600 and 0700 expected below must come from the channel's own code.
    // The mask is process-wide, so it is put back once both the folder and the socket exist.
    const mode_t umask = ::umask(0);
    const auto path = LinkChannel::socketPathFor(folder.join("app"));
    ASSERT_TRUE(path);
    Received received;
    {
        LinkChannel channel(*path, received.sink());
        ::umask(umask);
        ASSERT_TRUE(channel.listening());
        struct stat socketStatus {};
        struct stat folderStatus {};
        ASSERT_EQ(::stat(path->c_str(), &socketStatus), 0);
        ASSERT_EQ(::stat(std::filesystem::path(*path).parent_path().c_str(), &folderStatus), 0);
        // The mask keeps the permission bits and drops the file type, which st_mode also holds.
        EXPECT_EQ(socketStatus.st_mode & 0777, 0600u);
        EXPECT_EQ(folderStatus.st_mode & 0777, 0700u);
    }
    // A links folder that others may enter, or that leads elsewhere, is not used.
    std::filesystem::remove_all(std::filesystem::path(*path).parent_path());
    ::mkdir((runtime + "/vivo-links").c_str(), 0777);
    ::chmod((runtime + "/vivo-links").c_str(), 0777);
    // The chmod above matters because mkdir's mode is reduced by the umask. A folder with these
    // bits yields no path at all, not a path inside it.
    EXPECT_FALSE(LinkChannel::socketPathFor(folder.join("app")));
    std::filesystem::remove(runtime + "/vivo-links");
    std::filesystem::create_directory_symlink(folder.mkdir("elsewhere"), runtime + "/vivo-links");
    EXPECT_FALSE(LinkChannel::socketPathFor(folder.join("app")));
    vivo::AppBundle::setCurrent(previous);
}

// Needs root, to be another user: the socket is opened to everyone here so
// that only the peer check stands in the way.
TEST_F(LinkChannelTest, AnotherUsersPeerIsNotHeard) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    Received received;
    LinkChannel channel(socketPath, received.sink());
    ASSERT_TRUE(channel.listening());
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(socketPath.c_str(), 0666);
    // Made before the fork: the child of a threaded process allocates nothing.
    const std::string intruder = "app://intruder";
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid would fail. The child
        // exits with 3 if it cannot switch, 1 if its link was taken and 0 if not, so only 0
        // passes.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        ::_exit(LinkChannel::sendToRunningApp(socketPath, intruder) == Handover::taken ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Turning the intruder away must not stop the channel from serving its own user.
    EXPECT_EQ(LinkChannel::sendToRunningApp(socketPath, "app://owner"), Handover::taken);
    EXPECT_EQ(received.snapshot(), std::vector<std::string>{"app://owner"});
}

TEST(IncomingLinks, LinksWaitForAReceiverInOrder) {
    auto& links = vivo::IncomingLinks::shared();
    std::vector<std::string> heard;
    links.deliver("app://1");
    links.deliver("app://2");
    links.setReceiver([&](const std::string& url, const auto&) { heard.push_back(url); });
    links.deliver("app://3");
    links.clearReceiver();
    links.deliver("app://4");
    EXPECT_EQ(heard, (std::vector<std::string>{"app://1", "app://2", "app://3"}));
    // The prefix tells the two receivers apart: link 4 arrived between them and goes to the
    // second.
    links.setReceiver(
        [&](const std::string& url, const auto&) { heard.push_back("again " + url); });
    links.clearReceiver();
    EXPECT_EQ(heard.back(), "again app://4");
}

TEST(IncomingLinks, LinksNobodyReceivesAreBounded) {
    auto& links = vivo::IncomingLinks::shared();
    for (size_t index = 0; index < vivo::IncomingLinks::kMaxInFlight; ++index) {
        EXPECT_TRUE(links.deliver("app://" + std::to_string(index)));
    }
    // The loop filled every place, so this link is refused and not stored; nothing older is pushed
    // out for it.
    EXPECT_FALSE(links.deliver("app://one-too-many"));
    std::vector<std::string> heard;
    links.setReceiver([&](const std::string& url, const auto&) { heard.push_back(url); });
    // Handing over the waiting links made room, so delivery succeeds again.
    EXPECT_TRUE(links.deliver("app://taken"));
    links.clearReceiver();
    EXPECT_EQ(heard.size(), vivo::IncomingLinks::kMaxInFlight + 1);
    EXPECT_EQ(heard.back(), "app://taken");
}

} // namespace
