#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace vivo {

// How a second launch of an app hands its link to the one already running:
// a Unix socket the running app listens on, one per app folder, in
// $XDG_RUNTIME_DIR (else the app's cache folder).
class LinkChannel {
  public:
    // Links longer than this are not links.
    static constexpr size_t kMaxLinkSize = 64 * 1024;

    // The socket's path for the app in `appFolder` (the current app bundle's
    // identifier names it too); none when no usable folder exists.
    static std::optional<std::string> socketPathFor(const std::string& appFolder);

    // Hands `url` to the app listening at `socketPath`; true once that app
    // confirmed it got it, false when none listens there.
    static bool sendToRunningApp(const std::string& socketPath, const std::string& url);

    // Listens at `socketPath` on a thread of its own and hands each link
    // received to `onLink` (on that thread). A stale socket left by an app
    // that ended is replaced; when another app listens there already, this
    // one does not listen (listening() answers false).
    LinkChannel(std::string socketPath, std::function<void(const std::string&)> onLink);
    ~LinkChannel();
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    bool listening() const { return listenFd_ >= 0; }

  private:
    void serve();
    void answer(int connection);

    std::string socketPath_;
    std::function<void(const std::string&)> onLink_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace vivo
