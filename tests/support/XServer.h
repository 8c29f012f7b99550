#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vivo::test {

// A picture read back from the X server: 0xRRGGBB per pixel, row by row.
struct XPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A real X server (Xvfb) of the test's own, for playing the app as a player
// does: its window found by the app's process id, keys typed through XTEST
// (xdotool), and what the window shows read back from the server. Xlib's
// names stay in the implementation: its macros clash with the test library's.
class XServer {
  public:
    using WindowId = unsigned long;

    explicit XServer(const std::string& screen = "1280x960x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The value of DISPLAY for programs that should show on this server.
    const std::string& name() const { return name_; }

    // The mapped top-level window of process `pid`, once it has one.
    std::optional<WindowId> waitForWindowOf(pid_t pid, std::chrono::milliseconds timeout);
    // The one it has now, if any.
    std::optional<WindowId> mappedWindowOf(pid_t pid);
    // How many top-level windows were mapped on this server so far.
    int topLevelMaps();

    // Holds keys together (X key names such as "z", "Return", "Down") for
    // `held`, long enough for a game that reads its input once a frame to see
    // them, then lets them go for as long.
    void press(const std::vector<std::string>& keys,
               std::chrono::milliseconds held = std::chrono::milliseconds(150));

    // Requests on one window, which may be gone, reconfigured or not yet
    // viewable by the time the server answers: each says whether it took.
    // Gives `window` the keyboard focus, as a player's click would.
    bool focus(WindowId window);
    // Resizes `window` as a player dragging its border would (there is no
    // window manager to ask).
    bool resize(WindowId window, unsigned width, unsigned height);
    std::optional<std::string> windowName(WindowId window);
    // What the window shows now, read back from the server.
    std::optional<XPicture> capture(WindowId window);

  private:
    // Runs `request` and says whether the server refused any of it.
    template <typename Request> bool refused(Request&& request);

    pid_t server_ = -1;
    std::string name_;
    void* display_ = nullptr; // Xlib's Display
    int topLevelMaps_ = 0;
};

} // namespace vivo::test
