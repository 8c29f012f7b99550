// The host module's calls from a script: they run off the script thread, so a
// start that waits for the core holds up neither the script's timers nor its
// other calls.
#include "ScriptRuntimeFixture.h"

#include "platform/bundle/AppBundle.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/TempDir.h"
#include "support/TestCoreLibrary.h"

#include <algorithm>
#include <string_view>

namespace script_test {
namespace {

using vivo::Value;

constexpr size_t kTicksDuringLoad = 5;

// Kept inside the core's load until the script's timer has fired a few times.
struct LoadGate {
    // Stays false when the wait in the hook runs out before enough ticks arrive.
    bool sawTicks = false;
};

void holdTheLoadForTicks(const char* entry, void* context) {
    if (std::string_view(entry).starts_with("retro_load_game(")) {
        // Blocks the thread that is loading the core. The notes counted here come from the
        // script's timer, so five can arrive only if the script thread is free meanwhile.
        static_cast<LoadGate*>(context)->sawTicks =
            Notes::shared().waitForSize(kTicksDuringLoad, kTimeout);
    }
}

class HostCalls : public ScriptRuntimeTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(core.isOpen()) << core.error();
        core.reset();
        // The app bundle and the game's file are in place before the base SetUp runs.
        vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(app.path()));
        game.write("RPG_RT.ldb", "database");
        ScriptRuntimeTest::SetUp();
    }
    void TearDown() override {
        // The script side goes down first, then the host runtime stops, and only then are the hook
        // and the bundle taken away.
        ScriptRuntimeTest::TearDown();
        vivo::VivoZizEzererevRuntime::shared()->stop();
        core.set_hook(nullptr, nullptr);
        vivo::AppBundle::setCurrent(nullptr);
    }

    std::string initOptions() const {
        return Value({{"gamePath", game.path()},
                      {"savePath", saves.path()},
                      {"corePath", core.path()}})
            .dump();
    }

    vivo::test::TestCoreLibrary core;
    vivo::test::TempDir app;
    vivo::test::TempDir game;
    vivo::test::TempDir saves;
};

TEST_F(HostCalls, TimersKeepFiringWhileAStartWaitsForTheCoresLoad) {
    LoadGate gate;
    core.set_hook(&holdTheLoadForTicks, &gate);
    // The raw string ends before its last parenthesis, so the script reads host.init( followed by
    // the JSON, which is a valid object literal, and the next piece supplies the closing one.
    run(R"js(
        const host = NativeModules.VivoZizEzererevModule;
        const test = NativeModules.ScriptTestModule;
        const ticker = setInterval(() => test.note('tick'), 1);
        host.init()js" +
        initOptions() + R"js()
          .then(() => host.start())
          .then((started) => {
            clearInterval(ticker);
            test.note({ started });
          });
    )js");
    // Twice kTimeout, because the hook alone may use up one. A stalled timer then still lets the
    // start finish and shows as a false sawTicks.
    const bool answered = vivo::MainQueue::main().runUntil(
        [] {
            const auto all = Notes::shared().all();
            return std::any_of(all.begin(), all.end(),
                               [](const Value& note) { return note.contains("started"); });
        },
        2 * kTimeout);
    ASSERT_TRUE(answered) << errorText();
    EXPECT_TRUE(gate.sawTicks) << "the timer stood still while the core loaded";
    const auto all = Notes::shared().all();
    // The script clears the interval before it sends this note, so no tick follows it.
    EXPECT_EQ(all.back(), Value({{"started", true}}));
    EXPECT_TRUE(vivo::VivoZizEzererevRuntime::shared()->running());
}

} // namespace
} // namespace script_test
