#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace vivo {

// How a second launch of an app hands its link to the one already running:
// a Unix socket the running app listens on, one per app folder, in a folder
// only the user can enter within $XDG_RUNTIME_DIR (else the app's cache
// folder). Only processes of the same user are heard, each for a bounded
// time, and none of them can hold the app's exit.
class LinkChannel {
  public:
    // Links longer than this are not links.
    static constexpr size_t kMaxLinkSize = 64 * 1024;
    // Peers served at once; more are turned away until one is done.
    static constexpr size_t kMaxPeers = 16;
    // A peer gets this long, in all, to send its link.
    static constexpr std::chrono::milliseconds kPeerDeadline{5000};

    // The socket's path for the app in `appFolder` (the current app bundle's
    // identifier names it too); none when no folder only the user can enter
    // exists or can be made.
    static std::optional<std::string> socketPathFor(const std::string& appFolder);

    enum class Handover {
        taken,    // the running app has the link
        refused,  // an app runs there but did not take it
        noneRuns, // nobody listens there
    };
    // Hands `url` to the app listening at `socketPath`.
    static Handover sendToRunningApp(const std::string& socketPath, const std::string& url);

    // Listens at `socketPath` on a thread of its own and hands each link
    // received to `onLink` (on that thread), which answers whether it took
    // it. A stale socket left by an app that ended is replaced; when another
    // app listens there already, this one does not listen (listening()
    // answers false).
    LinkChannel(std::string socketPath, std::function<bool(const std::string&)> onLink,
                std::chrono::milliseconds peerDeadline = kPeerDeadline);
    ~LinkChannel();
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    bool listening() const { return listenFd_ >= 0; }

  private:
    struct Peer;
    void serve();
    void accept(std::vector<Peer>& peers);
    // False once the peer is done with (answered or dropped).
    bool read(Peer& peer);

    std::string socketPath_;
    std::function<bool(const std::string&)> onLink_;
    std::chrono::milliseconds peerDeadline_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace vivo
