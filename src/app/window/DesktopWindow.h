#pragma once

#include "app/window/AppState.h"
#include "app/window/ErrorPanel.h"
#include "app/window/RendererChoice.h"
#include "app/window/ViewCompositor.h"
#include "app/window/WindowEvent.h"
#include "app/window/WindowObserver.h"
#include "bridge/ViewPlacement.h"
#include "platform/display/DisplayLink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct uv_timer_s;
struct uv_poll_s;

namespace vivo {

// The app's window: shows the mounted views (game views with their pictures)
// and reports keys, focus, size and close requests to the window observers.
// After every display-link tick, and while no game runs as it keeps handling
// SDL's events, it shows what changed, and nothing when nothing did. Main
// thread only, except where said.
class DesktopWindow : public ViewPlacement, public std::enable_shared_from_this<DesktopWindow> {
  public:
    static constexpr WindowSize kDefaultSize{640, 480};

    // Null, with SDL's reason in `error`, when no window can be opened.
    static std::shared_ptr<DesktopWindow>
    create(const std::string& title, WindowSize size = kDefaultSize, std::string* error = nullptr);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // The app's window, which the script-facing modules act on; null for none.
    static void setCurrent(std::shared_ptr<DesktopWindow> window);
    static std::shared_ptr<DesktopWindow> current();
    // What the current window shows of itself, readable from any thread; no
    // size while there is no window.
    static std::optional<WindowSize> currentSize();
    static AppState currentAppState();

    uint64_t mount(std::shared_ptr<NativeView> view, ViewFrame frame) override;
    void setFrame(uint64_t mountId, ViewFrame frame) override;
    void unmount(uint64_t mountId) override;

    // Draws every view and shows the result.
    void redraw();
    // Draws and shows what changed since the last time: new pictures, views
    // mounted, moved or gone, a window exposed. Nothing when nothing changed.
    void showChanges();
    // Draws every view, writes the result as a PNG at the window's size into
    // `fd`, and shows it. Answers "" on success, else what went wrong.
    std::string capture(int fd);
    // The same into a file at `path`, made or emptied.
    std::string capture(const std::string& path);

    WindowSize size() const;
    // Sizes below one pixel become one.
    void setSize(WindowSize size);
    // Fills the screen (at the desktop's resolution) or goes back to a window.
    // Answers "" on success, else SDL's reason.
    std::string setFullscreen(bool fullscreen);
    AppState appState() const { return appState_; }

    // What happens when the user asks to close the window or quit: nothing
    // unless the app shell says so here.
    void setCloseHandler(std::function<void()> handler);

    // The red panel of an error, drawn over the views until closed.
    void showError(std::vector<ErrorPanelLine> lines);
    void closeError();
    bool showsError() const { return errorPanel_->shown(); }

    // Sees every key before the window observers; a key it answers true for
    // goes no further.
    void setKeyFilter(std::function<bool(const KeyEvent&)> filter);

    // Handles every event SDL has queued, then redraws if anything changed.
    void pumpEvents();
    // Handles every event SDL has queued.
    void handleQueuedEvents();

    // SDL's id for the window, which its events carry.
    uint32_t sdlWindowId() const { return windowId_; }
    RendererKind rendererKind() const { return rendererKind_; }

    // Frames shown and pictures copied to the renderer so far.
    uint64_t presents() const { return presents_; }
    uint64_t uploads() const { return compositor_->uploads(); }

  private:
    DesktopWindow(SDL_Window* window, const ChosenRenderer& renderer);
    void start();
    void handle(const WindowEvent& event);
    void noteSize();
    void noteAppState(AppState state);
    void publish() const;

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    RendererKind rendererKind_;
    std::unique_ptr<ViewCompositor> compositor_; // goes before the renderer
    std::unique_ptr<ErrorPanel> errorPanel_;     // likewise
    bool errorPanelChanged_ = false;
    std::function<bool(const KeyEvent&)> keyFilter_;
    uint32_t windowId_;
    WindowSize size_;
    WindowSize windowedSize_; // to go back to when leaving fullscreen
    AppState appState_ = AppState::active;
    uint64_t presents_ = 0;
    std::function<void()> closeHandler_;
    uv_timer_s* pump_ = nullptr;
    uv_poll_s* eventsReadable_ = nullptr; // null where events cannot wake the loop
    DisplayLink::Factory previousLinks_;
};

} // namespace vivo
