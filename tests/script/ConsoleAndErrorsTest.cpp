/*
 * Runs short scripts in the fixture's runtime and checks what their errors and console calls leave
 * in its output and error streams. A test passes source text to run, which returns false when the
 * evaluation fails, then compares errorText and outputText with the expected Node-style text.
 * Scripts that finish later, in a promise handler or a timer, send a note through the native
 * module, and the test waits for it with notes before reading a stream. uncaughtCount is checked
 * apart from the text, since an error can be printed without counting as uncaught.
 */
#include "ScriptRuntimeFixture.h"

#include <regex>

namespace script_test {
namespace {

using vivo::Value;

TEST_F(ScriptRuntimeTest, ConsoleWritesOneLinePerCallToTheStreamOfItsLevel) {
    run(R"js(
        console.log('log');
        console.info('info');
        console.warn('warn');
        console.error('error');
        console.debug('debug');
    )js");
    EXPECT_EQ(outputText(), "log\ninfo\ndebug\n");
    EXPECT_EQ(errorText(), "warn\nerror\n");
    EXPECT_EQ(uncaughtCount(), 0);
}

TEST_F(ScriptRuntimeTest, ConsoleShowsAnErrorWithItsStackAndOwnProperties) {
    run("function thrower() { return new RangeError('out of range'); }\n"
        "const error = thrower();\n"
        "error.code = 'E_RANGE';\n"
        "console.error('failed:', error);\n"
        "console.log({ wrapped: new Error('outer', { cause: error }) });",
        "main.jsbundle");
    const auto err = errorText();
    // rfind with position 0 can match only at the start, so this is a prefix test. It stops after
    // the line number and leaves the column open.
    EXPECT_EQ(err.rfind("failed: RangeError: out of range\n    at thrower (main.jsbundle:1", 0), 0u)
        << err;
    EXPECT_TRUE(err.ends_with(" {\n  code: 'E_RANGE'\n}\n")) << err;
    // Nested stacks are indented under their key, as Node does.
    const auto out = outputText();
    EXPECT_EQ(out.rfind("{\n  wrapped: Error: outer\n      at main.jsbundle:5", 0), 0u) << out;
    EXPECT_NE(
        out.find("\n    [cause]: RangeError: out of range\n        at thrower (main.jsbundle:1"),
        std::string::npos)
        << out;
    // The tail closes three levels: four spaces for the cause, two for the outer error, none for
    // the object. The cause's own code sits at six.
    EXPECT_TRUE(out.ends_with("      code: 'E_RANGE'\n    }\n  }\n}\n")) << out;
}

TEST_F(ScriptRuntimeTest, ConsolePrintsTheCodeOfANativeRejection) {
    run(R"js(
        NativeModules.ScriptTestModule.fail(true).catch((error) => {
          console.error(error);
          NativeModules.ScriptTestModule.note('printed');
        });
    )js");
    // The note is sent after console.error in the same handler, so once it arrives the error text
    // is complete.
    notes(1);
    const auto err = errorText();
    EXPECT_EQ(err.rfind("Error: failed on purpose\n    at ", 0), 0u) << err;
    EXPECT_NE(err.find(" {\n  code: 'E_TEST',\n  userInfo: { "), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with("\n}\n")) << err;
}

TEST_F(ScriptRuntimeTest, ConsoleTraceAndTimersWriteWhereNodeDoes) {
    // The first timeEnd removes the label, so the second finds none and warns on the error stream.
    run("function inner() { console.trace('here %d', 1); }\n"
        "inner();\n"
        "console.time('t');\n"
        "console.timeLog('t', 'step');\n"
        "console.timeEnd('t');\n"
        "console.timeEnd('t');",
        "main.jsbundle");
    const auto err = errorText();
    // The trace starts at its caller, not inside the console.
    EXPECT_EQ(err.rfind("Trace: here 1\n    at inner (main.jsbundle:1", 0), 0u) << err;
    EXPECT_NE(err.find("\nWarning: No such label 't' for console.timeEnd()\n"), std::string::npos)
        << err;
    // regex_match must cover the whole text, so the output holds just the timeLog line and the
    // first timeEnd line. The times vary, so only their form is checked.
    EXPECT_TRUE(std::regex_match(outputText(), std::regex("t: [0-9.]+ms step\nt: [0-9.]+ms\n")))
        << outputText();
}

// With the bundle's source map, the errors the console prints and its
// traces name the author's file and lines, nested ones too.
TEST_F(ScriptRuntimeTest, ConsoleErrorsAndTracesOfAMappedScriptNameItsSourcePlaces) {
    // Bundle line 1 is src/app.js line 4, bundle line 2 its line 9.
    onScript([this] {
        // The map is registered before the script runs, under the same name that run gets. Its
        // semicolon separates the two bundle lines, each with one segment, so both frames resolve
        // to column 1 wherever the call stands in its line.
        runtime->addSourceMap("main.jsbundle",
                              R"({"version":3,"sources":["src/app.js"],"mappings":"AAGA;AAKA"})");
    });
    run("function inner() { console.trace('here'); return new RangeError('mapped'); }\n"
        "const error = inner(); console.error(error); console.log([error]);",
        "main.jsbundle");
    const auto err = errorText();
    EXPECT_EQ(err, "Trace: here\n"
                   "    at inner (src/app.js:4:1)\n"
                   "    at src/app.js:9:1\n"
                   "RangeError: mapped\n"
                   "    at inner (src/app.js:4:1)\n"
                   "    at src/app.js:9:1\n");
    const auto out = outputText();
    EXPECT_EQ(out, "[\n"
                   "  RangeError: mapped\n"
                   "      at inner (src/app.js:4:1)\n"
                   "      at src/app.js:9:1\n"
                   "]\n");
}

TEST_F(ScriptRuntimeTest, ATopLevelThrowFailsTheEvaluationWithItsStack) {
    EXPECT_FALSE(run("const x = 1;\n\nthrow new Error('boom');", "main.jsbundle"));
    EXPECT_EQ(errorText().rfind("Error: boom\n    at ", 0), 0u) << errorText();
    EXPECT_NE(errorText().find("main.jsbundle:3"), std::string::npos) << errorText();
    // A failed evaluation is told by run's result and the error stream; it does not count as
    // uncaught.
    EXPECT_EQ(uncaughtCount(), 0);
}

TEST_F(ScriptRuntimeTest, ASyntaxErrorFailsTheEvaluationWithItsPlace) {
    EXPECT_FALSE(run("let ok = 1;\nlet = = ;", "broken.jsbundle"));
    const auto text = errorText();
    EXPECT_EQ(text.rfind("SyntaxError: ", 0), 0u) << text;
    EXPECT_NE(text.find("broken.jsbundle:2"), std::string::npos) << text;
    // The runtime goes on working after it.
    EXPECT_TRUE(run("1 + 1"));
}

TEST_F(ScriptRuntimeTest, AnUnhandledRejectionIsReportedButAHandledOneIsNot) {
    // The second promise gets its handler one statement after it rejects, so rejections can be
    // judged only once the turn is over. The timer's note comes from a later turn, and the test
    // reads the report after it.
    run(R"js(
        Promise.reject(new Error('handled in time')).catch(() => {});
        const later = Promise.reject(new Error('handled later in the same turn'));
        later.then(null, () => {});
        Promise.reject(new Error('nobody handles this'));
        setTimeout(() => NativeModules.ScriptTestModule.note('after'), 0);
    )js");
    notes(1);
    const auto text = errorText();
    EXPECT_EQ(text.rfind("Unhandled promise rejection: Error: nobody handles this\n    at ", 0), 0u)
        << text;
    EXPECT_EQ(text.find("handled in time"), std::string::npos) << text;
    EXPECT_EQ(text.find("handled later"), std::string::npos) << text;
    EXPECT_EQ(uncaughtCount(), 1);
}

} // namespace
} // namespace script_test
