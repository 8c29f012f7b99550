#include "app/window/DesktopWindow.h"

#include "app/window/RendererCapture.h"
#include "app/window/RendererChoice.h"
#include "app/window/WindowObservers.h"
#include "app/window/X11Connection.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "platform/sdl/SdlProcess.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#include <uv.h>

#include <algorithm>
#include <mutex>

namespace vivo {

namespace {

// Often enough that keys and resizes feel immediate while no game runs, on
// a window whose events cannot wake the loop.
constexpr uint64_t kPumpIntervalMs = 10;

struct CurrentWindow {
    std::mutex lock;
    std::shared_ptr<DesktopWindow> window; // touched on the main thread only
    std::optional<WindowSize> size;
    AppState appState = AppState::active;
};

CurrentWindow& currentWindow() {
    static CurrentWindow slot;
    return slot;
}

WindowSize atLeastOnePixel(WindowSize size) {
    return {std::max(size.width, 1), std::max(size.height, 1)};
}

} // namespace

std::shared_ptr<DesktopWindow> DesktopWindow::create(const std::string& title, WindowSize size,
                                                     std::string* error) {
    const auto fail = [error](const char* what) -> std::shared_ptr<DesktopWindow> {
        if (error != nullptr) {
            *error = std::string(what) + ": " + SDL_GetError();
        }
        return nullptr;
    };
    if (!startSdlVideo()) {
        return fail("cannot start SDL video");
    }
    // Closing the window is one close request, not also a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    size = atLeastOnePixel(size);
    const std::string driver = SDL_GetCurrentVideoDriver();
    const bool headless = driver == "offscreen" || driver == "dummy";
    const auto plan = planRenderer(headless);
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                         size.height, SDL_WINDOW_RESIZABLE | windowFlagsFor(plan));
    if (window == nullptr) {
        return fail("cannot open the window");
    }
    const auto chosen = createRenderer(window, plan);
    if (chosen.renderer == nullptr) {
        auto result = fail("cannot draw in the window");
        SDL_DestroyWindow(window);
        return result;
    }
    if (!headless) {
        systemLog(std::string("[App] window drawn by ") +
                  (chosen.kind == RendererKind::software ? "SDL's software renderer"
                                                         : "the accelerated renderer") +
                  ": " + chosen.reason);
    }
    std::shared_ptr<DesktopWindow> created(new DesktopWindow(window, chosen));
    created->start();
    return created;
}

DesktopWindow::DesktopWindow(SDL_Window* window, const ChosenRenderer& renderer)
    : window_(window), renderer_(renderer.renderer), rendererKind_(renderer.kind),
      compositor_(std::make_unique<ViewCompositor>(renderer.renderer)),
      errorPanel_(std::make_unique<ErrorPanel>(renderer.renderer)),
      windowId_(SDL_GetWindowID(window)) {
    SDL_GetWindowSize(window_, &size_.width, &size_.height);
}

void DesktopWindow::start() {
    // Every frame the game shows reaches the screen right after its tick,
    // which runs with every key that came before it. Keys wake the loop as
    // they come where they can; elsewhere they are read before each tick.
    // Drawing takes in what the X connection holds, which then no longer
    // wakes the loop, so events are handled after it too.
    previousLinks_ = DisplayLink::factory();
    DisplayLink::Factory makeLink = previousLinks_;
    if (!makeLink) {
        makeLink = &DisplayLink::createOnMainLoop;
    }
    DisplayLink::setFactory([self = weak_from_this(), makeLink](std::function<void()> tick,
                                                                DisplayLink::FrameRateRange range) {
        return makeLink(
            [self, tick = std::move(tick)] {
                if (auto window = self.lock(); window && window->eventsReadable_ == nullptr) {
                    window->handleQueuedEvents();
                }
                tick();
                if (auto window = self.lock()) {
                    window->showChanges();
                    window->handleQueuedEvents();
                }
            },
            range);
    });

    pump_ = new uv_timer_t;
    uv_timer_init(MainQueue::main().loop(), pump_);
    pump_->data = this;
    uv_timer_start(
        pump_, [](uv_timer_t* timer) { static_cast<DesktopWindow*>(timer->data)->pumpEvents(); },
        kPumpIntervalMs, kPumpIntervalMs);
    // The window alone does not keep the loop turning.
    uv_unref(reinterpret_cast<uv_handle_t*>(pump_));

    // A key is handled as it comes, not at the next pump.
    const int connection = x11ConnectionDescriptor(window_);
    if (connection >= 0) {
        eventsReadable_ = new uv_poll_t;
        uv_poll_init(MainQueue::main().loop(), eventsReadable_, connection);
        eventsReadable_->data = this;
        uv_poll_start(eventsReadable_, UV_READABLE, [](uv_poll_t* poll, int, int) {
            static_cast<DesktopWindow*>(poll->data)->pumpEvents();
        });
        uv_unref(reinterpret_cast<uv_handle_t*>(eventsReadable_));
    }
}

DesktopWindow::~DesktopWindow() {
    uv_timer_stop(pump_);
    uv_close(reinterpret_cast<uv_handle_t*>(pump_),
             [](uv_handle_t* handle) { delete reinterpret_cast<uv_timer_t*>(handle); });
    if (eventsReadable_ != nullptr) {
        uv_poll_stop(eventsReadable_);
        uv_close(reinterpret_cast<uv_handle_t*>(eventsReadable_),
                 [](uv_handle_t* handle) { delete reinterpret_cast<uv_poll_t*>(handle); });
    }
    DisplayLink::setFactory(previousLinks_);
    compositor_.reset();
    errorPanel_.reset();
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

void DesktopWindow::setCurrent(std::shared_ptr<DesktopWindow> window) {
    std::shared_ptr<DesktopWindow> replaced;
    {
        auto& slot = currentWindow();
        std::lock_guard guard(slot.lock);
        replaced = std::move(slot.window);
        slot.window = window;
        slot.size = window ? std::optional(window->size_) : std::nullopt;
        slot.appState = window ? window->appState_ : AppState::active;
    }
    // `replaced` may be the last hold on the old window: it closes here,
    // outside the lock.
}

std::shared_ptr<DesktopWindow> DesktopWindow::current() {
    auto& slot = currentWindow();
    std::lock_guard guard(slot.lock);
    return slot.window;
}

std::optional<WindowSize> DesktopWindow::currentSize() {
    auto& slot = currentWindow();
    std::lock_guard guard(slot.lock);
    return slot.size;
}

AppState DesktopWindow::currentAppState() {
    auto& slot = currentWindow();
    std::lock_guard guard(slot.lock);
    return slot.appState;
}

void DesktopWindow::publish() const {
    auto& slot = currentWindow();
    std::lock_guard guard(slot.lock);
    if (slot.window.get() == this) {
        slot.size = size_;
        slot.appState = appState_;
    }
}

uint64_t DesktopWindow::mount(std::shared_ptr<NativeView> view, ViewFrame frame) {
    return compositor_->mount(std::move(view), frame);
}

void DesktopWindow::setFrame(uint64_t mountId, ViewFrame frame) {
    compositor_->setFrame(mountId, frame);
}

void DesktopWindow::unmount(uint64_t mountId) {
    compositor_->unmount(mountId);
}

void DesktopWindow::redraw() {
    compositor_->draw();
    errorPanel_->draw(size_);
    SDL_RenderPresent(renderer_);
    ++presents_;
}

void DesktopWindow::showChanges() {
    // The panel lies over every view: whatever was drawn beneath it, it is drawn again.
    if (compositor_->drawChanges() || errorPanelChanged_) {
        errorPanelChanged_ = false;
        errorPanel_->draw(size_);
        SDL_RenderPresent(renderer_);
        ++presents_;
    }
}

std::string DesktopWindow::capture(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return "cannot open " + path;
    }
    auto error = capture(fd);
    if (::close(fd) != 0 && error.empty()) {
        error = "cannot write " + path;
    }
    return error;
}

std::string DesktopWindow::capture(int fd) {
    compositor_->draw();
    errorPanel_->draw(size_);
    // Read back before presenting: a presented frame's pixels are undefined.
    auto error = captureRenderer(renderer_, fd);
    SDL_RenderPresent(renderer_);
    ++presents_;
    return error;
}

WindowSize DesktopWindow::size() const {
    return size_;
}

void DesktopWindow::setSize(WindowSize size) {
    size = atLeastOnePixel(size);
    SDL_SetWindowSize(window_, size.width, size.height);
    noteSize();
}

std::string DesktopWindow::setFullscreen(bool fullscreen) {
    const bool wasFullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (fullscreen && !wasFullscreen) {
        windowedSize_ = size_;
    }
    if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        return SDL_GetError();
    }
    // Drivers without a screen of their own leave the window at the screen's
    // size: give it back the size it had.
    if (!fullscreen && wasFullscreen) {
        SDL_SetWindowSize(window_, windowedSize_.width, windowedSize_.height);
    }
    noteSize();
    return "";
}

void DesktopWindow::setCloseHandler(std::function<void()> handler) {
    closeHandler_ = std::move(handler);
}

void DesktopWindow::showError(std::vector<ErrorPanelLine> lines) {
    errorPanel_->show(std::move(lines));
    compositor_->invalidate();
    errorPanelChanged_ = true;
}

void DesktopWindow::closeError() {
    errorPanel_->close();
    compositor_->invalidate();
    errorPanelChanged_ = true;
}

void DesktopWindow::setKeyFilter(std::function<bool(const KeyEvent&)> filter) {
    keyFilter_ = std::move(filter);
}

void DesktopWindow::pumpEvents() {
    const auto self = shared_from_this(); // as below, for showChanges()
    handleQueuedEvents();
    showChanges();
}

void DesktopWindow::handleQueuedEvents() {
    // Keep this window alive should an observer or the close handler let go of it.
    const auto self = shared_from_this();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (auto meaning = windowEventFor(event, windowId_)) {
            handle(*meaning);
        }
    }
}

void DesktopWindow::handle(const WindowEvent& event) {
    using namespace window_event;
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
        if (keyFilter_ && keyFilter_(*key)) {
            return;
        }
        WindowObservers::shared().forEach(
            [key](WindowObserver& observer) { observer.keyChanged(*key); });
    } else if (std::holds_alternative<SizeChanged>(event)) {
        noteSize();
    } else if (std::holds_alternative<Exposed>(event)) {
        compositor_->invalidate();
    } else if (std::holds_alternative<CloseRequested>(event)) {
        if (auto handler = closeHandler_) { // a copy: the handler may replace itself
            handler();
        }
    } else if (const auto* hint = std::get_if<StateHint>(&event)) {
        noteAppState(hint->state);
    }
}

void DesktopWindow::noteSize() {
    WindowSize now;
    SDL_GetWindowSize(window_, &now.width, &now.height);
    if (now == size_) {
        return;
    }
    size_ = now;
    publish();
    redraw();
    WindowObservers::shared().forEach(
        [now](WindowObserver& observer) { observer.windowResized(now); });
}

void DesktopWindow::noteAppState(AppState state) {
    if (state == appState_) {
        return;
    }
    appState_ = state;
    publish();
    WindowObservers::shared().forEach(
        [state](WindowObserver& observer) { observer.appStateChanged(state); });
}

} // namespace vivo
