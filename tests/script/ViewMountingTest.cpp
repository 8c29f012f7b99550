/*
 * Runs scripts that call mountView and checks which calls reach the fixture's recording placement,
 * in what order and with which frames. The calls arrive by way of the main queue, so a test turns
 * that queue before it reads the record. A second fixture offers no placement and checks that the
 * same script calls still go through.
 */
#include "ScriptRuntimeFixture.h"

namespace script_test {
namespace {

using vivo::Value;
using vivo::ViewFrame;

class ScriptViewsTest : public ScriptRuntimeTest {
  protected:
    // The placement calls once `count` have reached the main thread.
    std::vector<RecordingPlacement::Call> placementCalls(size_t count) {
        // The count is a minimum and the wait is bounded: at the timeout whatever has come is
        // returned, so callers check the size before they index.
        vivo::MainQueue::main().runUntil([&] { return recordingPlacement.calls.size() >= count; },
                                         kTimeout);
        return recordingPlacement.calls;
    }
};

TEST_F(ScriptViewsTest, MountedViewsArePlacedMovedAndUnmountedInOrder) {
    run(R"js(
        const first = mountView('ScriptTestView', {x: 0, y: 0, width: 320, height: 240});
        const second = mountView('ScriptTestView', {x: 10, y: 20, width: 64, height: 48});
        first.setFrame({x: 1, y: 2, width: 3, height: 4});
        first.unmount();
        first.unmount();
        first.setFrame({x: 9, y: 9, width: 9, height: 9});
        second.unmount();
    )js");
    // Seven script statements give five calls: two mounts, one setFrame and two unmounts. The
    // repeated unmount and the setFrame after it must leave no trace. Since second.unmount() comes
    // last, a stray call from either would push it out of index 4.
    const auto calls = placementCalls(5);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].what, "mount");
    EXPECT_EQ(calls[0].frame, (ViewFrame{0, 0, 320, 240}));
    EXPECT_NE(std::dynamic_pointer_cast<ScriptTestView>(calls[0].view), nullptr);
    EXPECT_EQ(calls[1].what, "mount");
    EXPECT_EQ(calls[1].frame, (ViewFrame{10, 20, 64, 48}));
    // Mounting one name twice must create two separate view objects.
    EXPECT_NE(calls[0].view, calls[1].view);
    EXPECT_EQ(calls[2].what, "setFrame");
    EXPECT_EQ(calls[2].mountId, calls[0].mountId);
    EXPECT_EQ(calls[2].frame, (ViewFrame{1, 2, 3, 4}));
    EXPECT_EQ(calls[3].what, "unmount");
    EXPECT_EQ(calls[3].mountId, calls[0].mountId);
    EXPECT_EQ(calls[4].what, "unmount");
    EXPECT_EQ(calls[4].mountId, calls[1].mountId);
}

TEST_F(ScriptViewsTest, UnknownNamesAndBadFramesAreTypeErrors) {
    EXPECT_EQ(valueOf(R"js(
        (() => {
          try { mountView('Nope', {x: 0, y: 0, width: 1, height: 1}); return 'accepted'; }
          catch (error) { return [error.name, error.message]; }
        })())js"),
              Value::array({"TypeError", "No native view named Nope"}));
    // Four bad mounts, then a good mount whose setFrame lacks a height. That last mount succeeds
    // before its setFrame throws, which is why one call is expected below.
    EXPECT_EQ(valueOf(R"js(
        [() => mountView('ScriptTestView', {x: 0, y: 0, width: Infinity, height: 1}),
         () => mountView('ScriptTestView', {x: 0, y: NaN, width: 1, height: 1}),
         () => mountView('ScriptTestView', {x: '0', y: 0, width: 1, height: 1}),
         () => mountView('ScriptTestView'),
         () => mountView('ScriptTestView', {x: 0, y: 0, width: 1, height: 1})
                 .setFrame({x: 0, y: 0, width: 1})]
          .map((call) => { try { call(); return 'accepted'; }
                           catch (error) { return error instanceof TypeError; } })
    )js"),
              Value::array({true, true, true, true, true}));
    // Only the one good mount reached the window.
    const auto calls = placementCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "mount");
}

class ScriptViewsWithoutWindowTest : public ScriptRuntimeTest {
  protected:
    vivo::ViewPlacement* placement() override { return nullptr; }
};

TEST_F(ScriptViewsWithoutWindowTest, ViewsAreCreatedButPlacedNowhere) {
    // The value of the last expression is the result, so "function" also shows that none of the
    // calls before it threw.
    EXPECT_EQ(valueOf(R"js(
        const view = mountView('ScriptTestView', {x: 0, y: 0, width: 1, height: 1});
        view.setFrame({x: 1, y: 1, width: 1, height: 1});
        view.unmount();
        typeof view.unmount)js"),
              "function");
    EXPECT_TRUE(recordingPlacement.calls.empty());
}

} // namespace
} // namespace script_test
