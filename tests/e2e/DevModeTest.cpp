// `vivo-app --dev SOURCE_FOLDER` played in a real X server with the demo
// core: errors of any file shown in the window and the terminal at that
// file's place, and edits that run the script anew while the game goes on.
#include "support/TempDir.h"
#include "support/WindowedApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vivo::test::TempDir;
using vivo::test::WindowedApp;
using vivo::test::XPicture;

const std::string kDemoCore =
    std::string(VIVO_APP_DIR) + "/Frameworks/LibretroCore.framework/LibretroCore";

// Listens at the top level, before its first await, as the demo does; every
// line it prints names its version.
const char* const kIndex = R"(import { fail } from "./lib/fail.js";

const VERSION = 1;
const host = NativeModules.VivoZizEzererevModule;
const [gamePath, mode] = NativeModules.AppProcess.argv;
console.log("SCRIPT " + VERSION);

new NativeEventEmitter(host).addListener("VivoZizEzererevSaveEvent", (save) => {
    console.log("SAVE " + VERSION + " " + save.slot);
});
const keyboard = new NativeEventEmitter(NativeModules.Keyboard);
keyboard.addListener("keyDown", (key) => {
    if (key.keyCode === 115 && !key.repeat) host.setButtonState("x", true);
});
keyboard.addListener("keyUp", (key) => {
    if (key.keyCode === 115) host.setButtonState("x", false);
});

async function main() {
    const size = await NativeModules.AppWindow.getSize();
    mountView("VivoZizEzererevView", { x: 0, y: 0, width: size.width, height: size.height });
    await host.init({ gamePath, savePath: gamePath, debugMode: false });
    await host.start();
    setInterval(async () => {
        const frames = /frames=(\d+)/.exec(await host.getStatus())[1];
        console.log("FRAMES " + VERSION + " " + frames);
    }, 100);
    if (mode === "fail-in-timer") setTimeout(fail, 300);
}
main();
)";

const char* const kFail = R"(// A second module: its frame must name this file.
export function fail() {
    throw new Error("failed in a timer");
}
)";

// The panel's red, as the X server reads it back.
constexpr uint32_t kPanelRed = 0xaa141e;

// Looks at two opposite points, 20 pixels in from the corners, so both have to be red. The size
// check comes first and keeps them inside the picture. The mask drops the top byte, which holds no
// colour.
bool showsPanel(const XPicture& picture) {
    return picture.width > 40 && picture.height > 40 &&
           (picture.at(20, 20) & 0xffffff) == kPanelRed &&
           (picture.at(picture.width - 20, picture.height - 20) & 0xffffff) == kPanelRed;
}

class DevMode : public ::testing::Test {
  protected:
    DevMode() : app_(kDemoCore, "Dev Mode Test") {
        // Creates the nested folder first, because write() makes no directories.
        fs::create_directories(folder_.join("source/lib"));
        write("app.json", R"({"name": "Dev Mode Test", "identifier": "vivo-player-test"})");
        write("index.js", kIndex);
        write("lib/fail.js", kFail);
        // A copy of its own, because the script uses the game folder as its save folder and the
        // tests write saves into it.
        fs::copy(std::string(VIVO_APP_DIR) + "/Resources/demo-game", folder_.join("game"),
                 fs::copy_options::recursive);
    }

    void write(const std::string& name, const std::string& text) {
        // Aside and renamed, as editors save.
        const std::string path = folder_.join("source/") + name;
        // The temporary stream is closed at the end of this statement, so the text is complete
        // before the rename puts it in place in one step. Whoever reads the path sees the old file
        // or the new one, never half of it.
        std::ofstream(path + ".saving") << text;
        fs::rename(path + ".saving", path);
    }
    // The number is put into the script's VERSION constant, so the SCRIPT, SAVE and FRAMES lines
    // all tell which version printed them.
    std::string indexOfVersion(int version) {
        return std::regex_replace(kIndex, std::regex("const VERSION = 1;"),
                                  "const VERSION = " + std::to_string(version) + ";");
    }
    bool start(const std::vector<std::string>& extra = {}) {
        // The script unpacks its arguments as game path, then mode, so the game folder has to come
        // first and extra arguments follow.
        std::vector<std::string> arguments = {folder_.join("game")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return app_.startDevelopment(folder_.join("source"), arguments);
    }
    // Every "FRAMES version count" line so far, in order.
    std::vector<std::pair<int, long>> frameLines() {
        std::vector<std::pair<int, long>> lines;
        // The predicate always returns true, so this reads the output rather than waiting for
        // something in it. Clearing first keeps the lines from doubling if the predicate is called
        // again.
        app_.waitForScriptOutputWhere([&](const std::string& out) {
            lines.clear();
            std::istringstream text(out);
            std::string word;
            for (std::string line; std::getline(text, line);) {
                std::istringstream fields(line);
                int version = 0;
                long frames = 0;
                // "FRAMES 2 150" becomes {2, 150}. "SCRIPT 2" fails for want of a third field, and
                // a SAVE line is dropped by its first word.
                if ((fields >> word >> version >> frames) && word == "FRAMES") {
                    lines.emplace_back(version, frames);
                }
            }
            return true;
        });
        return lines;
    }

    // Declared before app_, so the folder outlives the app object that works in it.
    TempDir folder_;
    WindowedApp app_;
};

TEST_F(DevMode, AnErrorInASecondFileShowsInTheWindowAndTheTerminalAtItsPlaceAndTheGameGoesOn) {
    // This mode makes the script call fail() from a timer 300 ms after the game has started.
    ASSERT_TRUE(start({"fail-in-timer"}));
    ASSERT_TRUE(app_.waitForLog("Uncaught Error: failed in a timer\n"));
    EXPECT_TRUE(app_.waitForLog("  lib/fail.js:3:15\n"
                                "  1 | // A second module: its frame must name this file.\n"
                                "  2 | export function fail() {\n"
                                "> 3 |     throw new Error(\"failed in a timer\");\n"
                                "    |               ^\n"));
    EXPECT_TRUE(app_.waitForPicture(showsPanel));

    // A listener or timer failed: the game beneath goes on.
    ASSERT_TRUE(app_.waitForScriptOutputWhere(
        [](const std::string& out) { return out.find("FRAMES 1 ") != std::string::npos; }));
    // Taken only after a FRAMES line has been seen, since back() needs a list that is not empty.
    const long framesAtError = frameLines().back().second;
    // Ignores the text it is given and reads the parsed lines anew on each call. More than 30
    // further frames show that the game is still running and not just finishing its last one.
    EXPECT_TRUE(app_.waitForScriptOutputWhere([&](const std::string&) {
        const auto lines = frameLines();
        return !lines.empty() && lines.back().second > framesAtError + 30;
    }));

    app_.press({"Escape"});
    EXPECT_TRUE(app_.waitForPicture([](const XPicture& picture) { return !showsPanel(picture); }));
}

TEST_F(DevMode, EditsRunTheScriptAnewWhileTheGamesFrameCounterKeepsCounting) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(app_.waitForScriptOutputWhere(
        [](const std::string& out) { return out.find("FRAMES 1 ") != std::string::npos; }));
    // Waits for a FRAMES line of each version before the next edit, so every script gets as far as
    // its timer and none is replaced unseen.
    for (int version = 2; version <= 4; ++version) {
        write("index.js", indexOfVersion(version));
        ASSERT_TRUE(app_.waitForScriptOutputWhere([&](const std::string& out) {
            return out.find("FRAMES " + std::to_string(version) + " ") != std::string::npos;
        })) << "version "
            << version;
    }
    // F5 runs the same script again.
    app_.press({"F5"});
    // The edit to version 4 printed this line once and F5 must print it once more. Searching on
    // from at + 1 finds the next match instead of the same one.
    ASSERT_TRUE(app_.waitForScriptOutputWhere([](const std::string& out) {
        size_t count = 0;
        for (size_t at = out.find("SCRIPT 4\n"); at != std::string::npos;
             at = out.find("SCRIPT 4\n", at + 1)) {
            ++count;
        }
        return count == 2;
    }));

    const auto lines = frameLines();
    ASSERT_FALSE(lines.empty());
    std::set<int> versions = {lines.front().first};
    for (size_t index = 1; index < lines.size(); ++index) {
        versions.insert(lines[index].first);
        // Equal counts are allowed, because two readings 100 ms apart, or either side of a reload,
        // may see the same frame. A restarted game would begin again at a low count and fail here.
        EXPECT_GE(lines[index].second, lines[index - 1].second)
            << "the frame count went back at line " << index;
    }
    EXPECT_EQ(versions, (std::set<int>{1, 2, 3, 4}));
    // The checks above would also hold for a counter that stood still; this one requires it to
    // have moved.
    EXPECT_GT(lines.back().second, lines.front().second);
}

// Saves made while the script is replaced: each reaches exactly one of the
// two scripts.
TEST_F(DevMode, ASaveDuringAReloadIsDeliveredOnce) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(app_.waitForScriptOutputWhere(
        [](const std::string& out) { return out.find("FRAMES 1 ") != std::string::npos; }));
    constexpr int kRounds = 5;
    for (int round = 1; round <= kRounds; ++round) {
        // The script maps this key to the X button, which saves. The edit follows at once, so the
        // save event can fall before, during or after the change of scripts.
        app_.press({"s"});
        write("index.js", indexOfVersion(round + 1));
        // The next round starts only when the new script is running. Versions are one ahead of
        // rounds: round 5 waits for version 6.
        ASSERT_TRUE(app_.waitForScriptOutputWhere([&](const std::string& out) {
            return out.find("FRAMES " + std::to_string(round + 1) + " ") != std::string::npos;
        })) << "round "
            << round;
    }
    std::map<std::string, int> deliveries;
    // Counts deliveries by slot, whichever version printed them. Each save takes a free slot, so
    // five saves give five keys, and an event handed to both scripts would show as a count of 2.
    ASSERT_TRUE(app_.waitForScriptOutputWhere([&](const std::string& out) {
        deliveries.clear();
        std::istringstream text(out);
        for (std::string line; std::getline(text, line);) {
            std::istringstream fields(line);
            std::string word;
            int version = 0;
            std::string slot;
            if ((fields >> word >> version >> slot) && word == "SAVE") {
                ++deliveries[slot];
            }
        }
        return deliveries.size() == kRounds;
    })) << deliveries.size()
        << " slots delivered";
    for (const auto& [slot, count] : deliveries) {
        EXPECT_EQ(count, 1) << slot;
    }
    // Compares with the files themselves, so a press that saved twice or not at all is noticed
    // too. This needs the copied demo game to bring no .lsd file of its own.
    size_t savesOnDisk = 0;
    for (const auto& entry : fs::directory_iterator(folder_.join("game"))) {
        savesOnDisk += entry.path().extension() == ".lsd" ? 1 : 0;
    }
    EXPECT_EQ(savesOnDisk, static_cast<size_t>(kRounds));
}

TEST_F(DevMode, ASyntaxErrorOrATopLevelThrowWaitsInTheWindowForItsFix) {
    // Removes the closing parenthesis after the message, before the app starts, so the very first
    // script cannot be built.
    write("lib/fail.js", std::regex_replace(kFail, std::regex("timer\"\\)"), "timer\""));
    ASSERT_TRUE(start());
    ASSERT_TRUE(app_.waitForLog("SyntaxError: "));
    // Column 40 is the semicolon, the first character that cannot follow the string while the
    // parenthesis is still open.
    EXPECT_TRUE(app_.waitForLog("  lib/fail.js:3:40\n"
                                "  1 | // A second module: its frame must name this file.\n"
                                "  2 | export function fail() {\n"
                                "> 3 |     throw new Error(\"failed in a timer\";\n"));
    EXPECT_TRUE(app_.waitForPicture(showsPanel));

    // No script has run so far, so a FRAMES 1 line can only come from the repaired source.
    write("lib/fail.js", kFail);
    EXPECT_TRUE(app_.waitForScriptOutputWhere(
        [](const std::string& out) { return out.find("FRAMES 1 ") != std::string::npos; }));
    EXPECT_TRUE(app_.waitForPicture([](const XPicture& picture) { return !showsPanel(picture); }));

    // Bundled, but throws as it loads: the game the last script started goes on.
    write("lib/fail.js", std::string("const broken = null;\nbroken.use();\n") + kFail);
    ASSERT_TRUE(app_.waitForLog("TypeError: null is not an object"));
    EXPECT_TRUE(app_.waitForLog("  lib/fail.js:2:"));
    EXPECT_TRUE(app_.waitForLog("> 2 | broken.use();\n"));
    EXPECT_TRUE(app_.waitForPicture(showsPanel));

    // Once the repaired module has cleared the panel, the count must still rise beyond the last
    // reading.
    write("lib/fail.js", kFail);
    EXPECT_TRUE(app_.waitForPicture([](const XPicture& picture) { return !showsPanel(picture); }));
    const long framesBefore = frameLines().back().second;
    EXPECT_TRUE(app_.waitForScriptOutputWhere([&](const std::string&) {
        const auto lines = frameLines();
        return lines.back().second > framesBefore;
    }));
}

} // namespace
