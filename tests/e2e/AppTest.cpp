// The app end to end, headless: real scripts in the JavaScript engine drive
// the host through the bridge, with the demo core and a copy of the demo game.
#include "TestApp.h"
#include "support/PngFile.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace {

using nlohmann::json;
using vivo::test::reported;
using vivo::test::reportedResults;
using vivo::test::ScopedEnvironment;
using vivo::test::TestApp;

// Sets the environment before a test starts its app, so that the app picks up the off-screen video
// driver, the silent audio driver and the private data folder.
class App : public testing::Test {
  protected:
    // No display and no sound card: the app runs headless, with its window
    // drawn off screen; saves default under a data folder of the test's own.
    ScopedEnvironment video{"SDL_VIDEODRIVER", "offscreen"};
    ScopedEnvironment audio{"SDL_AUDIODRIVER", "dummy"};
    // Declared before data, which reads its path: members are initialized in the order they are
    // declared.
    vivo::test::TempDir dataHome;
    ScopedEnvironment data{"XDG_DATA_HOME", dataHome.path()};
};

// Passes debugMode in seven forms and reads the mode the core reports once loaded, so the option
// is followed all the way and not just into the host. The game is stopped after each round, so the
// next start loads it with the new option.
TEST_F(App, InitReadsItsOptionsAsTheScriptMeansThem) {
    const TestApp app(R"JS(
run(async () => {
    const cases = [["yes", "yes"], ["no", "no"], ["zero", "0"], ["array", [1]],
                   ["true", true], ["two", 2], ["missing", undefined]];
    for (const [name, debugMode] of cases) {
        const answer = await host.init({ gamePath: GAME, savePath: SAVES, debugMode: debugMode });
        report("start " + name, await settle(host.start()));
        // The demo core's last line at load tells the mode it was given.
        report("mode " + name, / clog=L1 Debug mode: (\w+) /.exec(await host.getStatus())[1]);
        await host.stop();
        report("init " + name, answer);
    }
    report("empty init", await host.init({}));
    report("empty start", await settle(host.start()));
    report("empty status", await host.getStatus());
    await host.init({ gamePath: 42, savePath: SAVES });
    report("number gamePath", await settle(host.start()));
});
)JS");
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // Strings go by their word, so "yes" enables and "no" and "0" do not. The number 2 counts as
    // true, while an array or a missing value falls back to disabled.
    const std::map<std::string, std::string> expected = {
        {"yes", "Enabled"},  {"no", "Disabled"}, {"zero", "Disabled"},   {"array", "Disabled"},
        {"true", "Enabled"}, {"two", "Enabled"}, {"missing", "Disabled"}};
    for (const auto& [name, mode] : expected) {
        EXPECT_EQ(reported(result.out, "mode " + name), mode) << name;
        EXPECT_EQ(reported(result.out, "init " + name), true) << name;
        // A settled start is reported as an object, so both the success flag and the resolved
        // value true are compared.
        EXPECT_EQ(reported(result.out, "start " + name), (json{{"ok", true}, {"value", true}}))
            << name;
    }
    // Init accepts options without any paths; the failure comes only when start needs them.
    EXPECT_EQ(reported(result.out, "empty init"), true);
    // Every path empty: the core is found in the app, the game folder is not.
    for (const char* name : {"empty start", "number gamePath"}) {
        const auto start = reported(result.out, name);
        EXPECT_EQ(start["ok"], false) << name;
        EXPECT_EQ(start["code"], "E_LIBRETRO_START") << name;
        // A gamePath of 42 ends exactly like one that was left out, with the code that a folder
        // that does not exist gets in the next test.
        EXPECT_EQ(start["userInfo"]["code"], 104) << name;
    }
    // The space right after the equals sign is what shows that the path is empty.
    EXPECT_NE(reported(result.out, "empty status").get<std::string>().find(" savePath= "),
              std::string::npos);
}

// Provokes three failures from the script: a core path that names the game's RPG_RT.ini, a game
// folder that does not exist, and a module call that is not available. Each must arrive as a
// rejection whose fields the script can read.
TEST_F(App, RejectionsReachTheScriptAsErrorsWithCodeMessageAndRecord) {
    const TestApp app(R"JS(
run(async () => {
    await host.init({ gamePath: GAME, savePath: SAVES, corePath: GAME + "/RPG_RT.ini" });
    report("missing core", await settle(host.start()));
    await host.init({ gamePath: GAME + "/absent", savePath: SAVES });
    report("missing game", await settle(host.start()));
    report("unavailable", await settle(NativeModules.WebView.loadUrl("http://127.0.0.1/")));
    report("typeof fire and forget", typeof host.setButtonState("a", false));
});
)JS");
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const auto core = reported(result.out, "missing core");
    EXPECT_EQ(core["ok"], false);
    // The script must get a real Error object and not a plain record with the same fields.
    EXPECT_EQ(core["isError"], true);
    EXPECT_EQ(core["code"], "E_LIBRETRO_START");
    EXPECT_EQ(core["userInfo"]["domain"], "VivoZizEzererev");
    EXPECT_EQ(core["userInfo"]["code"], 101);
    // The message is given twice, on the error itself and in its userInfo record, and both must
    // agree.
    EXPECT_EQ(core["message"], core["userInfo"]["message"]);

    const auto game = reported(result.out, "missing game");
    EXPECT_EQ(game["code"], "E_LIBRETRO_START");
    EXPECT_EQ(game["userInfo"]["code"], 104);
    EXPECT_EQ(game["message"], game["userInfo"]["message"]);

    const auto unavailable = reported(result.out, "unavailable");
    EXPECT_EQ(unavailable["code"], "E_UNAVAILABLE");
    EXPECT_NE(unavailable["message"].get<std::string>().find("web view for script-rendered pages"),
              std::string::npos);
    // A call without an answer returns undefined and not a promise, so a script has nothing to
    // await.
    EXPECT_EQ(reported(result.out, "typeof fire and forget"), "undefined");
}

// The second start comes while the game is running and must resolve like the first. The script
// then waits for a tick count other than zero, so the status describes a game that really runs.
TEST_F(App, StartTwiceResolvesTrueAndRunsOneGame) {
    const TestApp app(R"JS(
run(async () => {
    await host.init({ gamePath: GAME, savePath: SAVES });
    report("first", await host.start());
    report("second", await host.start());
    await until(async () => / ticks=([1-9]\d*) /.test(await host.getStatus()), "ticks");
    report("status", await host.getStatus());
});
)JS");
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(reported(result.out, "first"), true);
    EXPECT_EQ(reported(result.out, "second"), true);
    // window=0 because this script mounts no view; the game runs without one.
    EXPECT_TRUE(reported(result.out, "status")
                    .get<std::string>()
                    .starts_with("running=1 loaded=1 window=0 core=Vivo Demo Core"));
}

// Save events: dropped while nobody listens (and not kept for a later
// listener), delivered with all seven keys once somebody does, and no longer
// to a removed subscription.
TEST_F(App, SaveEventsReachTheListenersOfTheirTime) {
    // The core saves only when X goes down, so X must be seen released between two saves.
    // saveWithX waits for more than two further ticks: let go at tick 100, it goes on at 103. The
    // first save happens with no listener; two are then added, and one is removed at once.
    const TestApp app(R"JS(
async function ticks() {
    return Number(/ ticks=(\d+) /.exec(await host.getStatus())[1]);
}
// The demo core saves when X goes down: hold it until `saved` answers true,
// then let it go for a few frames.
async function saveWithX(saved, what) {
    host.setButtonState("x", true);
    await until(saved, what);
    host.setButtonState("x", false);
    const released = await ticks();
    await until(async () => (await ticks()) > released + 2, "frames without X");
}
run(async () => {
    await host.init({ gamePath: GAME, savePath: SAVES });
    await host.start();
    await saveWithX(async () => (await host.getStatus()).includes("Saving to Save01.lsd"),
                    "the first save");
    await host.refreshSaveCache();

    const emitter = new NativeEventEmitter(host);
    const heard = [];
    const removedHeard = [];
    emitter.addListener("VivoZizEzererevSaveEvent", (save) => heard.push(save));
    emitter.addListener("VivoZizEzererevSaveEvent", (save) => removedHeard.push(save)).remove();
    await saveWithX(() => heard.length > 0, "the second save's event");
    await host.refreshSaveCache();
    report("heard", heard);
    report("removed heard", removedHeard.length);
});
)JS");
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto heard = reported(result.out, "heard");
    // Exactly one event: the first save was not kept for the later listener, and the second was
    // delivered once.
    ASSERT_EQ(heard.size(), 1u) << heard.dump();
    const auto& save = heard[0];
    EXPECT_EQ(save.size(), 7u) << save.dump();
    EXPECT_EQ(save["type"], "save_event_libretro");
    // The slot shows which save was heard: Save01.lsd was written before anyone listened.
    EXPECT_EQ(save["slot"], "Save02.lsd");
    EXPECT_EQ(save["path"], app.savePath() + "/Save02.lsd");
    for (const char* key : {"size", "modifiedAtMs", "ts"}) {
        EXPECT_TRUE(save[key].is_number()) << key << " in " << save.dump();
    }
    EXPECT_TRUE(save["source"].is_string());
    EXPECT_EQ(reported(result.out, "removed heard"), 0);
}

// exit() stops the running game first: a save the core wrote just before is
// still reported to the listener.
TEST_F(App, ExitReportsTheLastSaveThenEndsWithTheStatus) {
    // The listener is added before the game starts, and the script calls exit as soon as the
    // status shows the save. It never waits for the event, so the app's end has to deliver it.
    const TestApp app(R"JS(
new NativeEventEmitter(host).addListener("VivoZizEzererevSaveEvent",
                                         (save) => report("save", save.slot));
(async () => {
    await host.init({ gamePath: GAME, savePath: SAVES });
    await host.start();
    host.setButtonState("x", true);
    await until(async () => (await host.getStatus()).includes("Saving to Save01.lsd"), "a save");
    NativeModules.AppProcess.exit(5);
})();
)JS");
    const auto result = app.run();
    // The 5 given to exit() must become the status of the process, even though the game has to be
    // stopped first.
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_EQ(reported(result.out, "save"), "Save01.lsd") << result.err;
}

// Puts two 320x240 views side by side in a 640x240 window. The frames pattern accepts 30 to 99 or
// three digits and more, so the capture waits for at least 30 frames; 29 does not match.
TEST_F(App, TwoViewsBothShowTheGame) {
    const TestApp app(R"JS(
run(async () => {
    await NativeModules.AppWindow.setSize(640, 240);
    mountView("VivoZizEzererevView", { x: 0, y: 0, width: 320, height: 240 });
    mountView("VivoZizEzererevView", { x: 320, y: 0, width: 320, height: 240 });
    await host.init({ gamePath: GAME, savePath: SAVES });
    await host.start();
    await until(async () => / frames=([3-9]\d|\d{3,}) /.test(await host.getStatus()), "frames");
    await host.pauseForBackground();
    await NativeModules.AppWindow.capture(NativeModules.FileSystem.documentDirectory + "/window.png");
    report("status", await host.getStatus());
});
)JS");
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(reported(result.out, "status").get<std::string>().find(" window=2 "),
              std::string::npos);
    // The script saves into its document directory, which is the vivo folder under the app's data
    // home.
    const auto picture = vivo::test::readPngAsRgba(app.dataHome() + "/vivo/window.png");
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 240u);
    size_t lit = 0;
    for (uint32_t y = 0; y < 240; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            // Byte offsets at four bytes per pixel in rows of 640. For x 10 and y 1, left is (640
            // + 10) * 4 = 2600 and right is 2600 + 1280 = 3880, which is pixel 330 of the same
            // row.
            const size_t left = (y * 640 + x) * 4;
            const size_t right = left + 320 * 4;
            ASSERT_EQ(std::memcmp(&picture.pixels[left], &picture.pixels[right], 4), 0)
                << "at " << x << "," << y;
            // Adds one for each pixel with any red, green or blue in it; alpha is left out, as an
            // opaque black pixel is not lit.
            lit += picture.pixels[left] + picture.pixels[left + 1] + picture.pixels[left + 2] > 0;
        }
    }
    // Two equal black halves would pass the comparison above, so more than a quarter of the view,
    // 19200 pixels, must show something.
    EXPECT_GT(lit, 320u * 240u / 4);
}

// A 320x240 game in a 640x640 view: black bands of 80 rows above and below,
// and every game pixel a sharp 2x2 block.
TEST_F(App, TheWindowLetterboxesTheGameWithSharpPixels) {
    const TestApp app(R"JS(
run(async () => {
    await NativeModules.AppWindow.setSize(640, 640);
    mountView("VivoZizEzererevView", { x: 0, y: 0, width: 640, height: 640 });
    await host.init({ gamePath: GAME, savePath: SAVES });
    await host.start();
    await until(async () => / frames=([3-9]\d|\d{3,}) /.test(await host.getStatus()), "frames");
    await host.pauseForBackground();
    report("capture", await NativeModules.AppWindow.capture(NativeModules.FileSystem.documentDirectory + "/window.png"));
});
)JS");
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto picture = vivo::test::readPngAsRgba(app.dataHome() + "/vivo/window.png");
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 640u);
    // Reads the four bytes of a pixel as one number. The values are only compared with each other,
    // so the machine's byte order does not matter.
    const auto pixel = [&](uint32_t x, uint32_t y) {
        uint32_t value;
        std::memcpy(&value, &picture.pixels[(size_t(y) * 640 + x) * 4], 4);
        return value;
    };
    const uint32_t black = pixel(0, 0);
    // The corner serves as the reference for black, so it must first be shown to be black itself.
    EXPECT_EQ(picture.pixels[0] | picture.pixels[1] | picture.pixels[2], 0);
    size_t lit = 0;
    for (uint32_t y = 0; y < 640; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            // At double size the game is 640x480, which leaves (640 - 480) / 2 = 80 rows on each
            // side: it fills rows 80 to 559.
            if (y < 80 || y >= 560) {
                ASSERT_EQ(pixel(x, y), black) << "band pixel " << x << "," << y;
            } else {
                // Clearing the lowest bit gives the top left pixel of the 2x2 block: 101,83
                // becomes 100,82. This works because the game starts at column 0 and row 80, both
                // even. Smoothing between game pixels would make the four differ.
                const uint32_t blockCorner = pixel(x & ~1u, y & ~1u);
                ASSERT_EQ(pixel(x, y), blockCorner) << "game pixel " << x << "," << y;
                lit += pixel(x, y) != black;
            }
        }
    }
    // More than a quarter of the game's area, 76800 pixels, must differ from black; a blank
    // picture would meet the band and block checks as well.
    EXPECT_GT(lit, 640u * 480u / 4);
}

TEST_F(App, AScriptThatThrowsOrIsMissingEndsTheAppWithAMessage) {
    const TestApp throws("throw new Error(\"boom at the top\");", false);
    const auto thrown = throws.run();
    // The timeout is checked as well as the exit code, since the app has to end by itself and not
    // be stopped by the test.
    EXPECT_NE(thrown.exitCode, 0);
    EXPECT_FALSE(thrown.timedOut);
    EXPECT_NE(thrown.err.find("boom at the top"), std::string::npos) << thrown.err;

    const TestApp missing("");
    const auto none = missing.run();
    EXPECT_NE(none.exitCode, 0);
    EXPECT_FALSE(none.timedOut);
    // The message must name the bundle, so that whoever starts the app can tell which file it
    // looked for.
    EXPECT_NE(none.err.find("main.jsbundle"), std::string::npos) << none.err;
}

// A failure before anything is shown would leave a black window for good:
// it ends the app.
TEST_F(App, AnErrorInAsyncMainBeforeAViewIsMountedEndsTheAppWithItsMessage) {
    // The error is thrown after an await and main() has no handler, so it shows up as an unhandled
    // rejection and not as an exception from the script's top level.
    const TestApp app(R"JS(
async function main() {
    await host.init({ gamePath: GAME, savePath: SAVES });
    throw new Error("main gave up");
}
main();
)JS");
    const auto result = app.run();
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The text runs on into the first stack line, so the log must name the function that failed as
    // well as the message.
    EXPECT_NE(
        result.err.find("Unhandled promise rejection: Error: main gave up\n    at main (file://"),
        std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("vivo-app: the script failed before it mounted a view"),
              std::string::npos)
        << result.err;
}

// Once the app shows something it goes on, and a failure that repeats on
// every event is logged once.
TEST_F(App, FailuresAfterAViewIsMountedAreLoggedOnceEachAndTheAppGoesOn) {
    // Six ticks, each with a rejection: ticks 2, 4 and 6 share one message, while 1, 3 and 5 each
    // have their own. Ticks 1 to 5 also throw by reading a property of null; the sixth returns
    // before that line. It leaves exit to a timer, so the last rejection is raised before the app
    // ends.
    const TestApp app(R"JS(
mountView("VivoZizEzererevView", { x: 0, y: 0, width: 320, height: 240 });
async function onTick(tick) {
    await null;
    if (tick % 2 === 0) throw new Error("rejected on every other tick");
    throw new Error("rejected on tick " + tick);
}
let ticks = 0;
const timer = setInterval(() => {
    ticks += 1;
    onTick(ticks);
    if (ticks === 6) {
        clearInterval(timer);
        setTimeout(() => { report("ticks", ticks); NativeModules.AppProcess.exit(0); }, 0);
        return;
    }
    null.thrownOnEveryTick;
}, 1);
)JS");
    const auto result = app.run();
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The count reaches 6 only if the timer kept firing after the earlier failures.
    EXPECT_EQ(reported(result.out, "ticks"), 6);
    // Counts how often a text occurs in the error output, as finding it once would not show a
    // repeated log entry.
    const auto count = [&](const std::string& part) {
        size_t found = 0;
        for (auto at = result.err.find(part); at != std::string::npos;
             at = result.err.find(part, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("Unhandled promise rejection: Error: rejected on every other tick\n    at "
                    "onTick (file://"),
              1u)
        << result.err;
    // The same exception was thrown on five ticks and must leave one entry.
    EXPECT_EQ(count("Uncaught TypeError: null is not an object"), 1u) << result.err;
    // Distinct messages are distinct failures.
    for (const char* tick : {"1", "3", "5"}) {
        // The line break closes the message, so the number is matched whole and not as the start
        // of a longer one.
        EXPECT_EQ(count(std::string("rejected on tick ") + tick + "\n"), 1u) << result.err;
    }
}

} // namespace

namespace {

// The README's main command: the built app folder's own script copies the
// demo game out of the read-only resources into the app's documents on its
// first launch, plays it there with the saves beside it, and, given
// --seconds, stops it and ends by itself. A second launch plays the same copy.
TEST_F(App, TheDemoAppPlaysACopyOfTheDemoGameAndEndsAfterItsSeconds) {
    // The fixture points the data home at a temporary folder, so the first launch finds no earlier
    // copy there.
    const std::string copy = dataHome.path() + "/vivo/games/demo-game";
    // The status after the stop: the game ran, in one view, and was stopped.
    static const std::regex finalStatus(
        "(^|\\n)status: running=0 loaded=0 window=1 core=Vivo Demo Core [^\\n]* "
        "ticks=[1-9][0-9]* ");
    // Both launches share the fixture's data folder, so the second one meets the copy that the
    // first has left.
    for (const char* launch : {"first", "second"}) {
        SCOPED_TRACE(launch);
        // Runs the built app with the script it ships, not one written by the test. What follows
        // the "--" is meant for that script.
        const auto result = vivo::test::runChild(std::string(VIVO_APP_DIR) + "/vivo-app",
                                                 {"--", "--seconds", "1"}, std::chrono::minutes(2));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The path must be the same on both launches, with the saves in the same folder as the
        // game.
        EXPECT_NE(result.out.find("playing " + copy + ", saves in " + copy), std::string::npos)
            << result.err;
        // Searches the whole output but keeps the match within one line. The tick count must start
        // with a digit from 1 to 9, so a game that never ran does not pass.
        EXPECT_TRUE(std::regex_search(result.out, finalStatus)) << result.out << result.err;
        // The game's own settings file went into the copy, not the resources.
        EXPECT_TRUE(std::filesystem::exists(copy + "/easyrpg-player/config.ini"));
        // The bundled game has to stay as it was: a settings folder here would mean that the app
        // had played the original and not the copy.
        EXPECT_FALSE(std::filesystem::exists(std::string(VIVO_APP_DIR) +
                                             "/Resources/demo-game/easyrpg-player"));
        // The game's own data must be there too, as the settings file alone would not prove that
        // the game was copied.
        EXPECT_TRUE(std::filesystem::exists(copy + "/RPG_RT.ldb"));
    }
}

} // namespace
