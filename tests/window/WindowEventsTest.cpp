/*
 * Checks what a window makes of SDL events: which ones reach the observers, which reach the close
 * handler and which are dropped. The tests push made-up events into SDL's queue, where they wait
 * until pumpEvents or the main loop handles them. A recording observer keeps what it was told in
 * lists, which the tests compare whole, so an extra report fails as surely as a missing one.
 */
#include "WindowFixture.h"
#include "app/window/WindowObservers.h"
#include "platform/loop/MainQueue.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using vivo::AppState;
using vivo::KeyEvent;
using vivo::WindowSize;

// What the window told its observers, in order.
class RecordingObserver : public vivo::WindowObserver {
  public:
    void windowResized(WindowSize size) override { sizes.push_back(size); }
    void appStateChanged(AppState state) override { states.push_back(state); }
    void keyChanged(const KeyEvent& key) override { keys.push_back(key); }

    std::vector<WindowSize> sizes;
    std::vector<AppState> states;
    std::vector<KeyEvent> keys;
};

class WindowEvents : public vivo::test::WindowFixture {
  protected:
    void SetUp() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); // left over from earlier windows
        window = open({64, 48});
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use window
        // without checking it.
        ASSERT_NE(window, nullptr);
        vivo::WindowObservers::shared().add(observer);
    }

    void pushKey(Uint32 type, SDL_Keycode key, bool repeat = false) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = window->sdlWindowId();
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = key;
        // SDL answers 1 for a queued event, 0 for a filtered one and a negative number for an
        // error, so only 1 will do.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    void pushWindowEvent(SDL_WindowEventID change, uint32_t windowId = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        // SDL's window ids start at 1, which leaves 0 free to mean the window of this test.
        event.window.windowID = windowId != 0 ? windowId : window->sdlWindowId();
        event.window.event = change;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    std::shared_ptr<vivo::DesktopWindow> window;
    // Each test gets a fixture of its own, so the lists start empty.
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
};

TEST_F(WindowEvents, KeysReachObserversWithLibretroCodeNameAndRepeat) {
    pushKey(SDL_KEYDOWN, SDLK_a);
    pushKey(SDL_KEYDOWN, SDLK_LEFT, true);
    pushKey(SDL_KEYDOWN, SDLK_VOLUMEUP); // no libretro code: not reported
    pushKey(SDL_KEYUP, SDLK_KP_ENTER);
    window->pumpEvents();

    struct Expected {
        bool pressed;
        unsigned keyCode;
        const char* key;
        bool repeat;
    } expected[] = {
        {true, 97, "A", false},
        {true, 276, "Left", true},
        {false, 271, "Keypad Enter", false},
    };
    // Four keys were pushed and three may arrive. This must stop the test on a mismatch, because
    // the loop below indexes the recorded keys.
    ASSERT_EQ(observer->keys.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& seen = observer->keys[i];
        EXPECT_EQ(seen.pressed, expected[i].pressed) << i;
        EXPECT_EQ(seen.keyCode, expected[i].keyCode) << i;
        EXPECT_EQ(seen.key, expected[i].key) << i;
        EXPECT_EQ(seen.repeat, expected[i].repeat) << i;
    }
}

TEST_F(WindowEvents, FocusAndMinimisingChangeTheAppStateOnlyWhenItChanges) {
    EXPECT_EQ(window->appState(), AppState::active);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    // Restoring alone must not report anything: the window is no longer minimised but still lacks
    // the focus, so it stays in the background until the next event.
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, window->sdlWindowId() + 1000); // another window
    window->pumpEvents();
    // Six events leave three reports: losing the focus, gaining it back, and the second
    // minimising. The focus gained by another window must not undo the last one.
    EXPECT_EQ(observer->states, (std::vector<AppState>{AppState::background, AppState::active,
                                                       AppState::background}));
    EXPECT_EQ(window->appState(), AppState::background);
}

TEST_F(WindowEvents, CloseRequestsGoToTheCloseHandlerAlone) {
    // Without a handler a close request does nothing, the window included.
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    window->pumpEvents();
    EXPECT_EQ(window->size(), (WindowSize{64, 48}));

    int closeRequests = 0;
    window->setCloseHandler([&] { ++closeRequests; });
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE, window->sdlWindowId() + 1000);
    window->pumpEvents();
    // The quit event and the close request for this window count, and the one for a window id that
    // is not ours does not.
    EXPECT_EQ(closeRequests, 2);
}

TEST_F(WindowEvents, AResizeIsReportedOnceWithTheNewSize) {
    window->setSize({100, 80});
    window->setSize({100, 80});
    // The pushed event carries 0 by 0 as its size, so a size taken from it would show up as a
    // second report.
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED); // SDL's own report of the same change
    window->pumpEvents();
    EXPECT_EQ(observer->sizes, (std::vector<WindowSize>{{100, 80}}));
}

TEST_F(WindowEvents, FullscreenFillsTheDisplayAndGivesTheSizeBack) {
    SDL_DisplayMode display{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &display), 0) << SDL_GetError();
    const WindowSize screen{display.w, display.h};
    // If the display were as small as the window, going fullscreen would change nothing and the
    // reports below could not be told apart.
    ASSERT_NE(screen, (WindowSize{64, 48}));

    EXPECT_EQ(window->setFullscreen(true), "");
    EXPECT_EQ(window->size(), screen);
    EXPECT_EQ(window->setFullscreen(false), "");
    EXPECT_EQ(window->size(), (WindowSize{64, 48}));
    // One report for each direction, without the test pumping events in between.
    EXPECT_EQ(observer->sizes, (std::vector<WindowSize>{screen, {64, 48}}));
}

TEST_F(WindowEvents, TheMainLoopHandlesEventsAndRedrawsAfterAChange) {
    auto& loop = vivo::MainQueue::main();
    // Nothing here calls pumpEvents, so the key can only arrive if the main loop handles SDL's
    // queue by itself.
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    EXPECT_TRUE(loop.runUntil([&] { return !observer->keys.empty(); }, 5s));

    // Read before mounting, so a redraw at any later moment counts. The view has no picture, yet
    // mounting it must still cause a present.
    const auto shown = window->presents();
    window->mount(std::make_shared<vivo::VivoZizEzererevRenderView>(), {0, 0, 10, 10});
    EXPECT_TRUE(loop.runUntil([&] { return window->presents() > shown; }, 5s));
}

} // namespace
