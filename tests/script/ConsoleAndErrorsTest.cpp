#include "ScriptRuntimeFixture.h"

namespace script_test {
namespace {

using vivo::Value;

TEST_F(ScriptRuntimeTest, ConsoleWritesOneLinePerCallWithItsLevel) {
    run(R"js(
        console.log('text', 1, -0.5, true, null, undefined, {a: [1, 'b']}, [2]);
        console.info('info');
        console.warn('warn');
        console.error('error');
        console.debug('debug');
        const cyclic = {};
        cyclic.self = cyclic;
        console.log(cyclic, function named() {});
    )js");
    EXPECT_EQ(errorText(), "[log] text 1 -0.5 true null undefined {\"a\":[1,\"b\"]} [2]\n"
                           "[info] info\n"
                           "[warn] warn\n"
                           "[error] error\n"
                           "[debug] debug\n"
                           "[log] [object Object] [Function: named]\n");
    EXPECT_EQ(uncaughtCount(), 0);
}

TEST_F(ScriptRuntimeTest, ConsoleShowsAnErrorWithItsStack) {
    run("function thrower() { return new RangeError('out of range'); }\n"
        "console.error('failed:', thrower());",
        "main.jsbundle");
    const auto text = errorText();
    EXPECT_EQ(
        text.rfind("[error] failed: RangeError: out of range\n    at thrower (main.jsbundle:1", 0),
        0u)
        << text;
}

TEST_F(ScriptRuntimeTest, ATopLevelThrowFailsTheEvaluationWithItsStack) {
    EXPECT_FALSE(run("const x = 1;\n\nthrow new Error('boom');", "main.jsbundle"));
    EXPECT_EQ(errorText().rfind("Error: boom\n    at ", 0), 0u) << errorText();
    EXPECT_NE(errorText().find("main.jsbundle:3"), std::string::npos) << errorText();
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
