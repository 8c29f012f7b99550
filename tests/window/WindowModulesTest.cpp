/*
 * Checks the AppWindow, Keyboard and AppState modules by calling them through a ScriptBridge, as a
 * script would. A call runs while the test thread turns the main loop, and its answer comes back
 * as a PromiseResult; events sent to the script are collected by a listener. The current window is
 * shared by the whole process, so tests set it through openCurrent and TearDown clears it. The
 * tests then compare answers and events with the window itself, the files written or the runtime's
 * buttons.
 */
#include "WindowFixture.h"
#include "app/facilities/appinfo/AppInfo.h"
#include "app/modules/AppWindowModule.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "platform/bundle/AppBundle.h"
#include "platform/loop/MainQueue.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/BridgeCall.h"
#include "support/ScopedEnvironment.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using vivo::MainQueue;
using vivo::PromiseResult;
using vivo::ScriptEvent;
using vivo::Value;

constexpr auto kTimeout = 5s;

// The window modules as the script layer reaches them: through the bridge, on
// the script thread, with the test thread turning the main loop.
class WindowModules : public vivo::test::WindowFixture {
  protected:
    void SetUp() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        bridge.setEventListener([this](const ScriptEvent& event) {
            // Events may come in on another thread than the test's, so each access to the list
            // takes the lock.
            std::lock_guard guard(lock);
            events.push_back(event);
        });
    }
    // Without this the next test would start with a current window that it did not open.
    void TearDown() override { vivo::DesktopWindow::setCurrent(nullptr); }

    std::shared_ptr<vivo::DesktopWindow> openCurrent(vivo::WindowSize size) {
        auto window = open(size);
        vivo::DesktopWindow::setCurrent(window);
        return window;
    }

    PromiseResult call(const std::string& module, const std::string& method, Value arguments) {
        return vivo::test::callThroughBridge(bridge, module, method, std::move(arguments),
                                             kTimeout);
    }

    // Waits for `count` events in all and answers them.
    std::vector<ScriptEvent> eventsOnceThereAre(size_t count) {
        // The result is ignored: after a timeout the events so far are returned, so callers check
        // the size. Waiting for at least count lets an event too many show up there as well.
        MainQueue::main().runUntil(
            [&] {
                std::lock_guard guard(lock);
                return events.size() >= count;
            },
            kTimeout);
        std::lock_guard guard(lock);
        return events;
    }

    Value constantsOf(const std::string& module) { return bridge.module(module)->constants(); }

    // The app's document folder, made under this test's folder.
    std::string documentFolder() {
        const auto folder = vivo::AppInfo::current().documentFolder;
        // canonical fails for a path that does not exist, so the folder has to be made first.
        std::filesystem::create_directories(folder);
        return std::filesystem::canonical(folder).string();
    }

    // Members are made in this order, so the variable is in place before the thread and the bridge
    // start, and the bridge goes before the thread it was built on. The folder it names comes from
    // the base class and already exists.
    vivo::test::ScopedEnvironment dataHome{"XDG_DATA_HOME", dir.join("data")};
    vivo::ScriptThread thread;
    vivo::ScriptBridge bridge{thread};
    std::mutex lock;
    std::vector<ScriptEvent> events;
};

TEST_F(WindowModules, WithoutAWindowEveryWindowMethodRejects) {
    vivo::DesktopWindow::setCurrent(nullptr);
    struct Case {
        const char* method;
        Value arguments;
    } cases[] = {
        {"getSize", Value::array()},
        {"setSize", Value::array({100, 100})},
        {"setFullscreen", Value::array({true})},
        {"capture", Value::array({dir.join("capture.png")})},
    };
    for (const auto& c : cases) {
        const auto answer = call("AppWindow", c.method, c.arguments);
        EXPECT_FALSE(answer.fulfilled) << c.method;
        EXPECT_EQ(answer.code, "E_NO_WINDOW") << c.method;
    }
    // Constants cannot reject, so without a window they are an empty object.
    EXPECT_EQ(constantsOf("AppWindow"), Value::object());
}

TEST_F(WindowModules, CaptureWritesWhatTheWindowShows) {
    auto window = openCurrent({640, 640});
    ASSERT_NE(window, nullptr);
    auto view = std::make_shared<vivo::VivoZizEzererevRenderView>();
    vivo::test::presentColour(*view, 320, 240, {90, 20, 200});
    window->mount(view, {0, 0, 640, 640});

    const auto documents = documentFolder();
    const auto path = documents + "/capture.png";
    const auto answer = call("AppWindow", "capture", Value::array({path}));
    EXPECT_TRUE(answer.fulfilled) << answer.message;
    const auto shot = vivo::test::readPngAsRgba(path);
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 640u);
    // The 4:3 picture is 640x480 here and starts at row 80, so row 79 is the last one of the black
    // band and row 80 the first of the picture.
    EXPECT_EQ(vivo::test::rowRuns(shot, 79), (std::vector<vivo::test::ColourRun>{{{}, 640}}));
    EXPECT_EQ(vivo::test::rowRuns(shot, 80),
              (std::vector<vivo::test::ColourRun>{{{90, 20, 200}, 640}}));

    const auto failed =
        call("AppWindow", "capture", Value::array({documents + "/missing/folder/capture.png"}));
    EXPECT_FALSE(failed.fulfilled);
    // The path lies in a permitted folder, so this is a failure to write and not the E_NOT_ALLOWED
    // of a forbidden place.
    EXPECT_EQ(failed.code, "E_CAPTURE");
    EXPECT_FALSE(failed.message.empty());
}

// A capture goes only where the file facilities may write, and is written
// beside its target then renamed over it: a link there is replaced.
TEST_F(WindowModules, CaptureIsConfinedToTheAppsWritableFolders) {
    namespace fs = std::filesystem;
    auto window = openCurrent({64, 48});
    ASSERT_NE(window, nullptr);
    const auto documents = documentFolder();
    const auto outside = dir.join("outside");
    fs::create_directories(outside);
    // The path through this link reads as if it lay inside the documents, and only following the
    // link shows that it leads out.
    fs::create_directory_symlink(outside, documents + "/out");
    fs::create_symlink(outside + "/through-link.png", documents + "/link.png");
    fs::create_directories(dir.join("app/Resources"));
    // The bundle is shared by the process. The checks in the loop do not end the test, so the line
    // that puts it back is reached even when a case fails.
    const auto previousBundle = vivo::AppBundle::current();
    vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(dir.join("app")));
    const auto resources = fs::canonical(dir.join("app/Resources")).string();

    // E_NOT_ALLOWED is for absolute paths that end up outside the writable folders, the app's own
    // resources among them. E_INVALID is for paths that cannot name a target at all: a relative
    // one, and a folder.
    struct Case {
        std::string path;
        const char* code;
    } cases[] = {
        {outside + "/capture.png", "E_NOT_ALLOWED"},
        {documents + "/out/capture.png", "E_NOT_ALLOWED"},
        {documents + "/../capture.png", "E_NOT_ALLOWED"},
        {resources + "/capture.png", "E_NOT_ALLOWED"},
        {"capture.png", "E_INVALID"},
        {documents, "E_INVALID"},
    };
    for (const auto& c : cases) {
        const auto answer = call("AppWindow", "capture", Value::array({c.path}));
        EXPECT_FALSE(answer.fulfilled) << c.path;
        EXPECT_EQ(answer.code, c.code) << c.path;
    }
    vivo::AppBundle::setCurrent(previousBundle);
    EXPECT_TRUE(fs::is_empty(resources));
    // A relative path taken at face value would have landed in the working directory.
    EXPECT_FALSE(fs::exists("capture.png"));
    EXPECT_FALSE(fs::exists(dir.join("data/capture.png")));

    EXPECT_TRUE(call("AppWindow", "capture", Value::array({documents + "/link.png"})).fulfilled);
    // Had the capture followed the link, the link would still be here and its target would have
    // appeared in the outside folder.
    EXPECT_FALSE(fs::is_symlink(documents + "/link.png"));
    EXPECT_EQ(vivo::test::readPngAsRgba(documents + "/link.png").width, 64u);
    // Nothing landed outside, and no temporary file stayed behind.
    EXPECT_TRUE(fs::is_empty(outside));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(documents)) {
        names.push_back(entry.path().filename().string());
    }
    // Directories are listed in no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.png", "out"}));
}

TEST_F(WindowModules, SetSizeResizesTheWindowAndSendsResize) {
    auto window = openCurrent({640, 480});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(constantsOf("AppWindow"), Value({{"width", 640}, {"height", 480}}));
    // Listening has to begin before the size changes, or the event could be missed.
    EXPECT_TRUE(call("AppWindow", "addListener", Value::array({"resize"})).fulfilled);

    EXPECT_TRUE(call("AppWindow", "setSize", Value::array({320, 200})).fulfilled);
    EXPECT_EQ(window->size(), (vivo::WindowSize{320, 200}));
    const auto sent = eventsOnceThereAre(1);
    // Stops here on a timeout, since the lines below read the first event.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].moduleName, "AppWindow");
    EXPECT_EQ(sent[0].eventName, "resize");
    EXPECT_EQ(sent[0].body, Value({{"width", 320}, {"height", 200}}));

    const auto size = call("AppWindow", "getSize", Value::array());
    EXPECT_EQ(size.value, Value({{"width", 320}, {"height", 200}}));
    // The constants are worked out anew when asked for, so they follow the window and do not keep
    // the 640 by 480 seen at the start.
    EXPECT_EQ(constantsOf("AppWindow"), Value({{"width", 320}, {"height", 200}}));

    const auto badSize = call("AppWindow", "setSize", Value::array({"wide", 10}));
    EXPECT_EQ(badSize.code, "E_INVALID_ARGUMENT");
}

TEST_F(WindowModules, ASizeBeyondAnyDisplayIsRefusedAndTheWindowKeepsItsOwn) {
    auto window = openCurrent({320, 200});
    ASSERT_NE(window, nullptr);
    const int side = vivo::AppWindowModule::kMaxSide;
    // The first two sizes exceed the limit on one side only, by one, so each side is shown to be
    // checked on its own.
    for (const auto& size :
         {Value::array({side + 1, 10}), Value::array({10, side + 1}), Value::array({1e6, 1e6})}) {
        const auto answer = call("AppWindow", "setSize", size);
        EXPECT_FALSE(answer.fulfilled);
        EXPECT_EQ(answer.code, "E_TOO_LARGE") << answer.message;
    }
    // A refused size must leave no trace, not even a window resized to the limit.
    EXPECT_EQ(window->size(), (vivo::WindowSize{320, 200}));
}

TEST_F(WindowModules, KeysAndAppStateReachTheScriptLayer) {
    auto window = openCurrent({64, 48});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(constantsOf("AppState"), Value({{"currentState", "active"}}));
    call("Keyboard", "addListener", Value::array({"keyDown"}));
    call("AppState", "addListener", Value::array({"change"}));

    SDL_Event key{};
    // The key event names no window and is still taken. The focus event below must carry the
    // window's id, because those for other windows are ignored.
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.windowID = window->sdlWindowId();
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&focus), 1);
    window->pumpEvents();

    const auto sent = eventsOnceThereAre(2);
    // Both events are handled in one pump and must reach the script in the order they were pushed,
    // the key first.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].moduleName, "Keyboard");
    EXPECT_EQ(sent[0].eventName, "keyDown");
    EXPECT_EQ(sent[0].body, Value({{"keyCode", 13}, {"key", "Return"}, {"repeat", false}}));
    EXPECT_EQ(sent[1].moduleName, "AppState");
    EXPECT_EQ(sent[1].eventName, "change");
    // The body is the bare state and not an object, unlike the currentState constant.
    EXPECT_EQ(sent[1].body, "background");
    EXPECT_EQ(constantsOf("AppState"), Value({{"currentState", "background"}}));
}

// Keys given to buttons press them as the window reads them, on the main
// thread, before the script could hear of them.
TEST_F(WindowModules, MappedKeysPressTheirButtonsWithoutTheScript) {
    auto window = openCurrent({64, 48});
    ASSERT_NE(window, nullptr);
    const auto runtime = vivo::VivoZizEzererevRuntime::shared();
    // Pushes one key event and has the window read it at once, so the joypad state can be checked
    // on the next line without waiting.
    const auto key = [&](SDL_Keycode code, bool pressed) {
        SDL_Event event{};
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = code;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        window->pumpEvents();
    };
    // These are libretro's joypad ids for the A and Down buttons.
    constexpr unsigned kA = 8, kDown = 5;
    // The map goes from libretro key codes, written as text, to button names: 13 is Return, 122 is
    // Z and 274 is the down arrow. Return and Z share one button. An empty code means that the
    // call was not rejected.
    ASSERT_EQ(
        call("Keyboard", "mapButtons", Value::array({{{"13", "a"}, {"122", "a"}, {"274", "down"}}}))
            .code,
        "");

    key(SDLK_RETURN, true);
    EXPECT_TRUE(runtime->joypadState(kA));
    key(SDLK_z, true);
    // Two keys hold the button, and releasing one of them must not let it go. It is released only
    // with the last key.
    key(SDLK_RETURN, false);
    EXPECT_TRUE(runtime->joypadState(kA)) << "Z still holds it";
    key(SDLK_z, false);
    EXPECT_FALSE(runtime->joypadState(kA));

    // A key held while the map changes still releases its button.
    key(SDLK_DOWN, true);
    EXPECT_TRUE(runtime->joypadState(kDown));
    // An empty map takes all keys off their buttons while the down arrow is still held. The
    // release that follows must find the button the key pressed, although the new map no longer
    // names it.
    ASSERT_EQ(call("Keyboard", "mapButtons", Value::array({Value::object()})).code, "");
    key(SDLK_DOWN, false);
    EXPECT_FALSE(runtime->joypadState(kDown));
    key(SDLK_DOWN, true);
    EXPECT_FALSE(runtime->joypadState(kDown)) << "no longer mapped";
    // Ends with no key held, as the runtime is shared with other tests.
    key(SDLK_DOWN, false);

    // In turn: a list in place of an object, a key that is no number, a negative key, a button
    // name in capitals, a name that is not accepted, and a button given as a number.
    const Value refused[] = {Value::array({"a"}),  Value({{"abc", "a"}}), Value({{"-1", "a"}}),
                             Value({{"13", "A"}}), Value({{"13", "r1"}}), Value({{"13", 8}})};
    for (const auto& record : refused) {
        EXPECT_EQ(call("Keyboard", "mapButtons", Value::array({record})).code, "E_INVALID")
            << record.dump();
    }
}

} // namespace
