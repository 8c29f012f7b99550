/*
 * Checks the script's timers and microtasks by the order in which their notes arrive. Callbacks
 * append to the shared Notes list through note(), and a test compares the whole list, so a
 * missing, extra or misplaced callback shows up as a difference. Timers cannot fire until the
 * script that set them has finished, which lets one script set up several before the first runs.
 */
#include "ScriptRuntimeFixture.h"

namespace script_test {
namespace {

using vivo::Value;

// A negative or NaN delay counts as 0, so three timers fall due together and run in the order they
// were set. The one of 10 ms then precedes the one of 30 ms, although it was set last. Arguments
// after the delay go to the callback.
TEST_F(ScriptRuntimeTest, TimersRunByDelayThenInTheOrderSet) {
    run(R"js(
        const note = (value) => NativeModules.ScriptTestModule.note(value);
        setTimeout(note, 30, 'thirty');
        setTimeout(note, 0, 'zero');
        setTimeout(note, -5, 'negative is zero');
        setTimeout(note, NaN, 'NaN is zero');
        setTimeout((a, b) => note([a, b]), 10, 'ten', 2);
    )js");
    EXPECT_EQ(notes(5), (std::vector<Value>{"zero", "negative is zero", "NaN is zero",
                                            Value::array({"ten", 2}), "thirty"}));
}

TEST_F(ScriptRuntimeTest, ClearedTimersDoNotRun) {
    // Clearing an unknown number or a value that is no id must pass silently, or the script would
    // stop before setting 'kept'. The final expression is the value valueOf() returns: two
    // distinct positive integers as ids.
    EXPECT_EQ(valueOf(R"js(
        const note = (value) => NativeModules.ScriptTestModule.note(value);
        const ids = [setTimeout(note, 0, 'cleared'), setInterval(note, 0, 'cleared interval')];
        clearTimeout(ids[0]);
        clearInterval(ids[1]);
        clearTimeout(123456);
        clearTimeout('not an id');
        setTimeout(note, 5, 'kept');
        ids.every((id) => Number.isInteger(id) && id > 0) && ids[0] !== ids[1])js"),
              true);
    // 'kept' is due 5 ms later than the cleared callbacks, so either of those would have come
    // first and changed the list.
    EXPECT_EQ(notes(1), std::vector<Value>{"kept"});
}

TEST_F(ScriptRuntimeTest, AnIntervalRepeatsUntilItClearsItself) {
    // The callback can use `id` because it first runs after the script has ended, when the
    // constant is already set.
    run(R"js(
        const note = (value) => NativeModules.ScriptTestModule.note(value);
        let ticks = 0;
        const id = setInterval(() => {
          note(++ticks);
          if (ticks === 3) {
            clearInterval(id);
            // Any further tick would arrive before this.
            setTimeout(note, 20, 'stopped');
          }
        }, 1);
    )js");
    EXPECT_EQ(notes(4), (std::vector<Value>{1, 2, 3, "stopped"}));
}

// Microtasks are emptied in the order queued when the script ends, before the timer of 0 ms. The
// same holds between two timers due together: the first one's continuation after `await null` runs
// before the second timer starts.
TEST_F(ScriptRuntimeTest, MicrotasksRunBeforeTheNextTask) {
    run(R"js(
        const note = (value) => NativeModules.ScriptTestModule.note(value);
        setTimeout(note, 0, 'timer');
        Promise.resolve().then(() => note('promise'));
        queueMicrotask(() => note('microtask'));
        note('script');
        setTimeout(async () => {
          await null;
          note('after await in the first timer');
        }, 1);
        setTimeout(note, 1, 'second timer');
    )js");
    EXPECT_EQ(notes(6), (std::vector<Value>{"script", "promise", "microtask", "timer",
                                            "after await in the first timer", "second timer"}));
}

TEST_F(ScriptRuntimeTest, AThrowingTimerIsReportedAndLaterTimersStillRun) {
    run(R"js(
        setTimeout(() => { throw new Error('boom'); }, 0);
        queueMicrotask(() => { throw new TypeError('micro boom'); });
        setTimeout(() => NativeModules.ScriptTestModule.note('later'), 0);
    )js");
    // 'later' shares the delay of the throwing timer but was set after it, so once its note is
    // here both errors have been raised.
    EXPECT_EQ(notes(1), std::vector<Value>{"later"});
    const auto text = errorText();
    // The line break and "at" require a stack frame to follow the message.
    EXPECT_NE(text.find("Uncaught TypeError: micro boom\n    at "), std::string::npos) << text;
    EXPECT_NE(text.find("Uncaught Error: boom\n    at "), std::string::npos) << text;
    EXPECT_EQ(uncaughtCount(), 2);
}

TEST_F(ScriptRuntimeTest, TimerFunctionsRefuseACallbackThatIsNoFunction) {
    // Text is refused like any other non-function, not run as code, and the error is thrown by the
    // call itself, not when the timer falls due.
    EXPECT_EQ(valueOf(R"js(
        [() => setTimeout('code', 0), () => setInterval(null, 1), () => queueMicrotask(5)]
          .map((call) => { try { call(); return 'accepted'; }
                           catch (error) { return error instanceof TypeError; } }))js"),
              Value::array({true, true, true}));
}

} // namespace
} // namespace script_test
