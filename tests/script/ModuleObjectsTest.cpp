/*
 * Drives native modules through the script's NativeModules object and checks how their answers,
 * errors and constants look to a script. A test runs script text on the script thread, and the
 * script hands its findings to note(), which stores them in the shared Notes list; notes(n) then
 * turns the main loop until n have arrived. valueOf() is the shorter path for a result that is
 * ready when evaluation ends. The fixture empties the list and builds a new runtime before each
 * test, so counts start at zero and top-level script names do not clash.
 */
#include "ScriptRuntimeFixture.h"

#include "host/VivoZizEzererevModule.h"

namespace script_test {
namespace {

using vivo::Value;

// The second fail() is returned from the first catch, so its rejection reaches the outer catch
// only after the first note was made. That fixes the order of the two notes.
TEST_F(ScriptRuntimeTest, RejectionsBecomeErrorsWithCodeMessageAndRecord) {
    run(R"js(
        const shape = (error) => ({
          isError: error instanceof Error, message: error.message, code: error.code,
          userInfo: error.userInfo});
        NativeModules.ScriptTestModule.fail(true).catch((error) => {
          NativeModules.ScriptTestModule.note(shape(error));
          return NativeModules.ScriptTestModule.fail(false);
        }).catch((error) => NativeModules.ScriptTestModule.note(shape(error)));
    )js");
    const auto arrived = notes(2);
    ASSERT_EQ(arrived.size(), 2u);
    // Two codes travel side by side: error.code is the text given to reject(), while userInfo.code
    // is the 42 of the vivo::Error record passed with it.
    EXPECT_EQ(
        arrived[0],
        Value({{"isError", true},
               {"message", "failed on purpose"},
               {"code", "E_TEST"},
               {"userInfo", {{"domain", "TestDomain"}, {"code", 42}, {"message", "record"}}}}));
    // fail(false) passes no record. A script's undefined also arrives as null, so this does not
    // tell a null userInfo from an absent one.
    EXPECT_EQ(arrived[1], Value({{"isError", true},
                                 {"message", "failed on purpose"},
                                 {"code", "E_TEST"},
                                 {"userInfo", nullptr}}));
}

// echo settles inside invoke(), echoFromMain from a block queued on the main loop. That block
// needs the test thread to turn the loop, as run() and notes() do while they wait.
TEST_F(ScriptRuntimeTest, PromiseMethodsSettleWhereverTheModuleAnswers) {
    run(R"js(
        (async () => {
          const here = await NativeModules.ScriptTestModule.echo('inline');
          const main = await NativeModules.ScriptTestModule.echoFromMain({from: 'main'});
          NativeModules.ScriptTestModule.note([here, main]);
        })();
    )js");
    EXPECT_EQ(notes(1), std::vector<Value>{Value::array({"inline", {{"from", "main"}}})});
}

TEST_F(ScriptRuntimeTest, SyncMethodsAnswerOrThrowAtTheCall) {
    EXPECT_EQ(valueOf("NativeModules.ScriptTestModule.add(2, 3.5)"), 5.5);
    EXPECT_EQ(valueOf(R"js(
        (() => {
          try { NativeModules.ScriptTestModule.failAtOnce(); return 'no error'; }
          catch (error) { return [error instanceof Error, error.code, error.message]; }
        })())js"),
              Value::array({true, "E_SYNC", "no answer for you"}));
    // The module leaves this promise unsettled, so there is no answer when invoke() returns; the
    // call has to throw instead of waiting for one.
    EXPECT_EQ(valueOf(R"js(
        (() => {
          try { NativeModules.ScriptTestModule.neverAnswers(); return 'no error'; }
          catch (error) { return error.message; }
        })())js"),
              "ScriptTestModule.neverAnswers did not answer synchronously");
}

TEST_F(ScriptRuntimeTest, FireAndForgetAnswersNothingAndReportsItsRejection) {
    EXPECT_EQ(valueOf("NativeModules.ScriptTestModule.note('x') === undefined"), true);
    // A number is required: the bridge rejects, and nobody can catch it.
    run("NativeModules.ScriptTestModule.noteNumber('seven');"
        "NativeModules.ScriptTestModule.note('after')");
    // The 'x' above is the first note and 'after' the second, so the script went on past the
    // rejected call.
    notes(2);
    const auto text = errorText();
    EXPECT_NE(text.find("Unhandled promise rejection: Error: ScriptTestModule.noteNumber: "),
              std::string::npos)
        << text;
    EXPECT_EQ(uncaughtCount(), 1);
}

// constants() adds one to its counter at each call, so a difference of exactly 1 means a fresh
// call per access. Comparing the difference, not the count, keeps earlier reads from mattering.
TEST_F(ScriptRuntimeTest, ConstantsAreReadAfreshAtEachAccess) {
    EXPECT_EQ(valueOf(R"js(
        const m = NativeModules.ScriptTestModule;
        const first = m.reads;
        m.reads - first)js"),
              1);
    EXPECT_EQ(valueOf("Object.keys(NativeModules.ScriptTestModule).includes('reads')"), true);
}

TEST_F(ScriptRuntimeTest, ModulesAreFoundByNameAndCachedAfterFirstUse) {
    EXPECT_EQ(valueOf("NativeModules.ScriptTestModule === NativeModules.ScriptTestModule"), true);
    EXPECT_EQ(valueOf("NativeModules.NoSuchModule === undefined"), true);
    EXPECT_EQ(valueOf("'VivoZizEzererevModule' in NativeModules"), true);
    EXPECT_EQ(valueOf("typeof NativeModules.ScriptTestModule.undeclared"), "undefined");
}

// await looks up `then` on its operand. If that name led to a native method, as anythingAtAll
// does, await would take the module for a promise and call it, so `then` must read as undefined.
TEST_F(ScriptRuntimeTest, AModuleThatAnswersEveryMethodTakesAnyName) {
    run(R"js(
        const absent = NativeModules.ScriptAbsentModule;
        Promise.allSettled([absent.declared(), absent.anythingAtAll(1, 2)]).then((results) =>
          NativeModules.ScriptTestModule.note(results.map((r) => [r.status, r.reason.code,
                                                                  r.reason.message])));
        // Awaiting or printing the module itself must not call native methods.
        console.log(absent);
        (async () => NativeModules.ScriptTestModule.note(
            (await absent) === absent && typeof absent.then))();
    )js");
    const auto arrived = notes(2);
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(
        arrived[1],
        Value::array({
            Value::array({"rejected", "E_UNAVAILABLE", "declared is not available here"}),
            Value::array({"rejected", "E_UNAVAILABLE", "anythingAtAll is not available here"}),
        }));
    // The await resumes after a microtask, whereas allSettled has to see both rejections first, so
    // this note overtakes the one whose work began earlier.
    EXPECT_EQ(arrived[0], "undefined");
    EXPECT_EQ(uncaughtCount(), 0) << errorText();
}

// A rejected getStatus() would produce no note, and the test would then fail only at the fixture's
// 60-second bound.
TEST_F(ScriptRuntimeTest, TheHostModuleAnswersItsStatusThroughTheScript) {
    run(R"js(
        NativeModules.VivoZizEzererevModule.getStatus().then(
          (status) => NativeModules.ScriptTestModule.note(typeof status === 'string' &&
                                                          status.length > 0));
    )js");
    EXPECT_EQ(notes(1), std::vector<Value>{true});
}

} // namespace
} // namespace script_test
