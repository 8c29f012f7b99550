// How the app ends when the script does not help: a script that keeps its
// thread busy, or one that answers the last save by bringing the game back.
#include "TestApp.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using vivo::test::reported;
using vivo::test::ScopedEnvironment;
using vivo::test::TestApp;

class AppEnd : public testing::Test {
  protected:
    ScopedEnvironment video{"SDL_VIDEODRIVER", "offscreen"};
    ScopedEnvironment audio{"SDL_AUDIODRIVER", "dummy"};
};

// Plays the demo game, holds X until the core has saved, then runs `loop`.
std::string scriptThatSavesThen(const std::string& loop) {
    return R"JS(
new NativeEventEmitter(host).addListener("VivoZizEzererevSaveEvent",
                                         (save) => report("save", save.slot));
(async () => {
    await host.init({ gamePath: GAME, savePath: SAVES });
    await host.start();
    host.setButtonState("x", true);
    await until(async () => (await host.getStatus()).includes("Saving to Save01.lsd"), "a save");
    host.setButtonState("x", false);
    console.log("LOOPING");
)JS" + loop +
           "\n})();\n";
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// SIGTERM ends the app with 143 whether the script awaits host calls without
// end or never gives its thread back at all; only the first can still take
// the last save's event.
TEST_F(AppEnd, SigtermEndsAnAppWhoseScriptNeverStops) {
    const struct Case {
        const char* name;
        const char* loop;
        bool scriptTakesEvents;
    } cases[] = {
        {"awaiting host calls", "for (;;) await host.getStatus();", true},
        {"spinning", "while (true) {}", false},
    };
    for (const auto& c : cases) {
        const TestApp app(scriptThatSavesThen(c.loop));
        const auto child = app.start();
        ASSERT_TRUE(child->waitForOutput(
            [](const std::string& out) { return out.find("LOOPING") != std::string::npos; },
            std::chrono::minutes(1)))
            << c.name;
        child->signal(SIGTERM);
        const auto result = child->finish(std::chrono::seconds(30));
        ASSERT_FALSE(result.timedOut) << c.name << "\n" << result.err;
        EXPECT_EQ(result.exitCode, 128 + SIGTERM) << c.name << "\n" << result.err;
        if (c.scriptTakesEvents) {
            EXPECT_EQ(reported(result.out, "save"), "Save01.lsd") << c.name << "\n" << result.err;
            EXPECT_EQ(result.err.find("the script did not stop"), std::string::npos) << result.err;
        } else {
            EXPECT_NE(result.err.find("the script did not stop"), std::string::npos) << result.err;
        }
    }
}

// Once the end has stopped the game, neither a resume nor a start from the
// script's last save listener loads it again.
TEST_F(AppEnd, TheGameStaysStoppedWhenTheLastSaveIsAnsweredByResuming) {
    const TestApp app(R"JS(
new NativeEventEmitter(host).addListener("VivoZizEzererevSaveEvent", (save) => {
    report("save", save.slot);
    host.pauseForBackground();
    host.resumeAfterForeground();
    host.start();
});
(async () => {
    await host.init({ gamePath: GAME, savePath: SAVES });
    await host.start();
    host.setButtonState("x", true);
    await until(async () => (await host.getStatus()).includes("Saving to Save01.lsd"), "a save");
    NativeModules.AppProcess.exit(0);
})();
)JS");
    const auto result = app.run();
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(reported(result.out, "save"), "Save01.lsd") << result.err;
    EXPECT_EQ(occurrences(result.err, "retro_load_game ok"), 1u) << result.err;
}

} // namespace
