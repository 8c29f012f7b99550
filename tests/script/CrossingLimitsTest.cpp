#include "ScriptRuntimeFixture.h"

namespace script_test {
namespace {

using vivo::Value;

// How a call of `expression` ended, as the script sees it: "accepted", the
// rejection's [code, message], or ["threw", code] when the call threw.
std::string outcomeScript(const std::string& expression) {
    return R"js(
        (() => {
          try {
            return ()js" +
           expression + R"js().then(() => 'accepted', (error) => [error.code, error.message]);
          } catch (error) {
            return Promise.resolve(['threw', error.code]);
          }
        })().then((outcome) => NativeModules.ScriptTestModule.note(outcome));
    )js";
}

struct Refusal {
    const char* call;
    // Empty when the call must go through.
    const char* refusedFor;
};

class LimitsTest : public ScriptRuntimeTest {
  protected:
    // One call at a time: a refusal settles at the call, an accepted call only
    // after the module's queue, so calls in flight together may end out of order.
    std::vector<Value> outcomes(const std::vector<std::string>& calls) {
        for (size_t i = 0; i < calls.size(); ++i) {
            run(outcomeScript(calls[i]));
            notes(i + 1);
        }
        return notes(calls.size());
    }

    void expectOutcomes(const std::vector<Refusal>& cases, const std::string& method) {
        std::vector<std::string> calls;
        for (const auto& c : cases) {
            calls.emplace_back(c.call);
        }
        const auto arrived = outcomes(calls);
        ASSERT_EQ(arrived.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string refusedFor = cases[i].refusedFor;
            if (refusedFor.empty()) {
                EXPECT_EQ(arrived[i], "accepted") << cases[i].call;
            } else {
                EXPECT_EQ(
                    arrived[i],
                    Value::array({"E_TOO_LARGE", method + " too large: more than " + refusedFor}))
                    << cases[i].call;
            }
        }
    }
};

// The sizes an attacker's script passed: each is refused at once, before the
// bridge copies it, under the caps the app runs with.
TEST_F(LimitsTest, HugeArgumentsAreRefusedUnderTheAppsCaps) {
    const std::vector<Refusal> cases = {
        {"NativeModules.ScriptTestModule.echo(new Array(1e9))", "1000000 elements"},
        {"NativeModules.ScriptTestModule.echo(Object.assign([], {[2 ** 31]: 0}))",
         "1000000 elements"},
        {"NativeModules.ScriptTestModule.echo(new Uint8Array(1 << 20))", "1000000 elements"},
        {"NativeModules.ScriptTestModule.echo(new ArrayBuffer(65 << 20))", "67108864 bytes"},
        {"NativeModules.ScriptTestModule.echo('x'.repeat(65 << 20))", "67108864 bytes"},
        // 33 Mi UTF-16 units, but 66 MiB as UTF-8.
        {"NativeModules.ScriptTestModule.echo('\\u00e9'.repeat(33 << 20))", "67108864 bytes"},
        // Each fits alone; the call's total does not.
        {"NativeModules.ScriptTestModule.echo('x'.repeat(40 << 20), 'y'.repeat(40 << 20))",
         "67108864 bytes"},
        {"NativeModules.ScriptTestModule.echo(new Uint8Array(1000), new ArrayBuffer(1000))", ""},
    };
    expectOutcomes(cases, "ScriptTestModule.echo: arguments");
}

TEST_F(LimitsTest, TypedArraysStillArriveByIndex) {
    run("NativeModules.ScriptTestModule.note(new Uint16Array([7, 65535]));"
        "NativeModules.ScriptTestModule.note(new Float64Array([0.5]).buffer)");
    EXPECT_EQ(notes(2), (std::vector<Value>{{{"0", 7}, {"1", 65535}}, Value::object()}));
}

class SmallLimitsTest : public LimitsTest {
  protected:
    vivo::js::CrossingLimits crossingLimits() override {
        return {.arguments = {10, 100}, .results = {10, 100}};
    }
};

TEST_F(SmallLimitsTest, EveryElementAndByteOfACallCounts) {
    // The arguments array's own elements count too.
    const std::vector<Refusal> cases = {
        {"NativeModules.ScriptTestModule.echo([1, 2, 3, 4, 5, 6, 7, 8, 9])", ""},
        {"NativeModules.ScriptTestModule.echo([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])", "10 elements"},
        {"NativeModules.ScriptTestModule.echo({a: 1, b: 2, c: 3, d: 4, e: 5}, [1, 2, 3])", ""},
        {"NativeModules.ScriptTestModule.echo([[1, 2], [3, [4, 5]]], 6, 7)", "10 elements"},
        {"NativeModules.ScriptTestModule.echo('x'.repeat(100))", ""},
        {"NativeModules.ScriptTestModule.echo('x'.repeat(101))", "100 bytes"},
        {"NativeModules.ScriptTestModule.echo('\\u00e9'.repeat(50))", ""},
        {"NativeModules.ScriptTestModule.echo('\\u00e9'.repeat(51))", "100 bytes"},
        {"NativeModules.ScriptTestModule.echo('\\u{1F600}'.repeat(26))", "100 bytes"},
        {"NativeModules.ScriptTestModule.echo({['k'.repeat(95)]: 'abcdef'})", "100 bytes"},
        {"NativeModules.ScriptTestModule.echo(new Float64Array(9))", ""},
        {"NativeModules.ScriptTestModule.echo(new Uint8Array(10))", "10 elements"},
        {"NativeModules.ScriptTestModule.echo(new ArrayBuffer(101))", "100 bytes"},
    };
    expectOutcomes(cases, "ScriptTestModule.echo: arguments");
}

TEST_F(SmallLimitsTest, AnOversizedArrayIsRefusedBeforeAnyElementIsRead) {
    run(R"js(
        let reads = 0;
        const array = Object.defineProperty(new Array(20), 0, {get() { ++reads; return 1; }});
        NativeModules.ScriptTestModule.echo(array).catch((error) =>
            NativeModules.ScriptTestModule.note([error.code, reads]));
    )js");
    EXPECT_EQ(notes(1), std::vector<Value>{Value::array({"E_TOO_LARGE", 0})});
}

TEST_F(SmallLimitsTest, OversizedResultsRejectInsteadOfReachingTheScript) {
    const std::vector<Refusal> cases = {
        {"NativeModules.ScriptTestModule.makeList(10, '')", ""},
        {"NativeModules.ScriptTestModule.makeList(11, '')", "10 elements"},
        {"NativeModules.ScriptTestModule.makeList(2, 'x'.repeat(50))", ""},
        {"NativeModules.ScriptTestModule.makeList(2, 'x'.repeat(51))", "100 bytes"},
    };
    expectOutcomes(cases, "ScriptTestModule.makeList: result");
}

TEST_F(SmallLimitsTest, SyncCallsThrowTheRefusal) {
    // Each answer is kept short: it crosses back under the same small caps.
    const std::pair<const char*, Value> cases[] = {
        {"1, 'x'.repeat(101)", "E_TOO_LARGE arguments too large: more than 100 bytes"},
        {"10, ''", 10},
        {"11, ''", "E_TOO_LARGE result too large: more than 10 elements"},
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(valueOf(std::string(R"js(
            (() => {
              try { return NativeModules.ScriptTestModule.makeListAtOnce()js") +
                          arguments + R"js().length; }
              catch (error) {
                return `${error.code} ${error.message.replace('ScriptTestModule.makeListAtOnce: ', '')}`;
              }
            })())js"),
                  expected)
            << arguments;
    }
}

// Only text from the script must be valid Unicode: bytes from the system
// that are not UTF-8 arrive replaced, so one odd file name fails no listing.
TEST_F(LimitsTest, ResultTextThatIsNotUtf8ArrivesReplaced) {
    run(R"js(
        NativeModules.ScriptTestModule.brokenText().then(
            (text) => NativeModules.ScriptTestModule.note(['accepted', text]),
            (error) => NativeModules.ScriptTestModule.note([error.code, error.message]));
    )js");
    EXPECT_EQ(notes(1), std::vector<Value>{Value::array({"accepted", "caf\xEF\xBF\xBD"})});
}

} // namespace
} // namespace script_test
