#include "ScriptRuntimeFixture.h"

#include "bridge/EventEmitter.h"

namespace script_test {
namespace {

using vivo::Value;

class ScriptEventsTest : public ScriptRuntimeTest {
  protected:
    std::shared_ptr<vivo::EventEmitter> emitter() {
        return std::dynamic_pointer_cast<vivo::EventEmitter>(
            bridge.module(ScriptTestModule::kName));
    }
    // The module's own count of the script's listeners, as the bridge
    // keeps it, once the calls queued before have run: calls to one module
    // keep their order, so an echo called now answers after them.
    int nativeListenerCount() {
        std::mutex lock;
        bool answered = false;
        onScript([&] {
            bridge.callMethod(ScriptTestModule::kName, "echo", Value::array({0}),
                              [&](const vivo::PromiseResult&) {
                                  std::lock_guard guard(lock);
                                  answered = true;
                              });
        });
        waitFor(lock, answered);
        return onScript([this] { return emitter()->listenerCount(); });
    }
};

TEST_F(ScriptEventsTest, EventsReachTheListenersOfTheirModuleAndName) {
    run(R"js(
        const emitter = new NativeEventEmitter(NativeModules.ScriptTestModule);
        emitter.addListener('Tick', (body) => NativeModules.ScriptTestModule.note(['first', body]));
        emitter.addListener('Tick', (body) => NativeModules.ScriptTestModule.note(['second', body]));
    )js");
    EXPECT_EQ(nativeListenerCount(), 2);
    // Nobody listens for "Other": it is dropped, and the queue's order shows
    // it would have come first.
    ASSERT_TRUE(emitter()->sendEvent("Other", {{"n", 0}}));
    ASSERT_TRUE(emitter()->sendEvent("Tick", {{"n", 1}, {"text", "\xC3\xA9"}}));
    const auto arrived = notes(2);
    const Value body = {{"n", 1}, {"text", "\xC3\xA9"}};
    EXPECT_EQ(arrived,
              (std::vector<Value>{Value::array({"first", body}), Value::array({"second", body})}));
}

// A script run again in a new runtime: an event sent while the new script
// has no listener yet waits for it, none reaches both, and the module goes on
// counting one listener throughout.
TEST_F(ScriptEventsTest, ARuntimeThatTakesOverGetsEachEventOnceAndTheModuleCountsOn) {
    run(R"js(
        const emitter = new NativeEventEmitter(NativeModules.ScriptTestModule);
        emitter.addListener('Tick', (body) => NativeModules.ScriptTestModule.note(['old', body]));
    )js");
    EXPECT_EQ(nativeListenerCount(), 1);
    ASSERT_TRUE(emitter()->sendEvent("Tick", 1));
    EXPECT_EQ(notes(1), (std::vector<Value>{Value::array({"old", 1})}));
    Notes::shared().clear();

    onScript([this] {
        const auto handed = runtime->handOverListeners();
        runtime->unmountViews();
        // Gone before the next takes the bridge's events.
        runtime.reset();
        runtime = std::make_unique<vivo::JavaScriptRuntime>(bridge, thread, placement(), output,
                                                            errors, crossingLimits());
        runtime->inheritListeners(handed);
    });
    ASSERT_TRUE(emitter()->sendEvent("Tick", 2));
    ASSERT_TRUE(emitter()->sendEvent("Other", 0));
    EXPECT_EQ(nativeListenerCount(), 1);
    run(R"js(
        const emitter = new NativeEventEmitter(NativeModules.ScriptTestModule);
        emitter.addListener('Other', () => NativeModules.ScriptTestModule.note('other'));
        emitter.addListener('Tick', (body) => NativeModules.ScriptTestModule.note(['new', body]));
    )js");
    ASSERT_TRUE(emitter()->sendEvent("Tick", 3));
    // "Other" had no listener in the old script: nobody waited for it.
    EXPECT_EQ(notes(2), (std::vector<Value>{Value::array({"new", 2}), Value::array({"new", 3})}));
    EXPECT_EQ(nativeListenerCount(), 2);
}

TEST_F(ScriptEventsTest, RemovingASubscriptionTellsTheModuleOnce) {
    EXPECT_EQ(valueOf(R"js(
        const emitter = new NativeEventEmitter(NativeModules.ScriptTestModule);
        const kept = emitter.addListener('Tick', () => NativeModules.ScriptTestModule.note('kept'));
        const gone = emitter.addListener('Tick', () => NativeModules.ScriptTestModule.note('gone'));
        gone.remove();
        gone.remove();
        emitter.listenerCount('Tick'))js"),
              1);
    EXPECT_EQ(nativeListenerCount(), 1);
    emitter()->sendEvent("Tick", nullptr);
    EXPECT_EQ(notes(1), std::vector<Value>{"kept"});

    EXPECT_EQ(valueOf(R"js(
        const other = new NativeEventEmitter(NativeModules.ScriptTestModule);
        other.addListener('Other', () => {});
        other.removeAllListeners('Tick');
        [other.listenerCount('Tick'), other.listenerCount('Other')])js"),
              Value::array({0, 1}));
    EXPECT_EQ(nativeListenerCount(), 1);
}

TEST_F(ScriptEventsTest, AThrowingListenerIsReportedAndTheOthersStillRun) {
    run(R"js(
        const emitter = new NativeEventEmitter(NativeModules.ScriptTestModule);
        emitter.addListener('Tick', () => { throw new Error('listener broke'); });
        emitter.addListener('Tick', (body) => NativeModules.ScriptTestModule.note(body));
    )js");
    emitter()->sendEvent("Tick", "still delivered");
    EXPECT_EQ(notes(1), std::vector<Value>{"still delivered"});
    const auto text = errorText();
    EXPECT_NE(text.find("Uncaught Error: listener broke\n    at "), std::string::npos) << text;
    EXPECT_EQ(uncaughtCount(), 1);
}

TEST_F(ScriptEventsTest, AnEmitterNeedsANativeModule) {
    EXPECT_EQ(valueOf(R"js(
        (() => {
          try { new NativeEventEmitter({}); return 'accepted'; }
          catch (error) { return error instanceof TypeError; }
        })())js"),
              true);
}

} // namespace
} // namespace script_test
