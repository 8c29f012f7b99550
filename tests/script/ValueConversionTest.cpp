/*
 * Checks how values change form between the script and native code, and which are refused on the
 * way. Arguments reach the native side through note(), and echo() sends them back so that a script
 * can compare both ends. Two kinds of failure are kept apart: a value with no native form, or one
 * that throws while being read, makes the call itself throw, whereas malformed text in an argument
 * of a promise method rejects the promise.
 */
#include "ScriptRuntimeFixture.h"

#include <cmath>
#include <cstdint>

namespace script_test {
namespace {

using vivo::Value;

struct ScriptToNative {
    const char* expression;
    Value expected;
    // Whether the number must arrive as an integer (else as a double).
    std::optional<bool> integer;
};

TEST_F(ScriptRuntimeTest, ScriptValuesArriveAsTheirNativeCounterparts) {
    const std::string smile = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in the script
    // Whole numbers arrive as integers up to 2 ** 53 in size, that value included; 2 ** 53 + 2 is
    // whole as well but arrives as a double. In objects, members that are undefined or functions
    // keep their key with a null value, and inherited members are left out. Backslashes are
    // doubled so that the script, not C++, reads the escapes, and the text with a zero inside
    // needs an explicit length of 3 to survive std::string's constructor.
    const ScriptToNative cases[] = {
        {"null", nullptr, {}},
        {"undefined", nullptr, {}},
        {"true", true, {}},
        {"42", 42, true},
        {"-7", -7, true},
        {"2 ** 53", int64_t(9007199254740992), true},
        {"-(2 ** 53)", int64_t(-9007199254740992), true},
        {"2 ** 53 + 2", 9007199254740994.0, false},
        {"0.5", 0.5, false},
        {"1e300", 1e300, false},
        {"'plain'", "plain", {}},
        {"'caf\\u00e9 \\u{1F600}'", "caf\xC3\xA9 " + smile, {}},
        {"'a\\u0000b'", std::string("a\0b", 3), {}},
        {"[1, 'two', [3, [4]], null]",
         Value::array({1, "two", Value::array({3, Value::array({4})}), nullptr}),
         {}},
        {"({a: 1, nested: {b: [true]}, gone: undefined, f() {}})",
         Value({{"a", 1},
                {"nested", {{"b", Value::array({true})}}},
                {"gone", nullptr},
                {"f", nullptr}}),
         {}},
        {"Object.assign(Object.create({inherited: 1}), {own: 2})", Value({{"own", 2}}), {}},
        {"({'\\u00e9\\u{1F600}': 'key'})", Value({{"\xC3\xA9" + smile, "key"}}), {}},
    };
    // Each case is its own evaluation, run to its end before the next, so arrived[i] belongs to
    // cases[i].
    for (const auto& c : cases) {
        run(std::string("NativeModules.ScriptTestModule.note(") + c.expression + ")");
    }
    const auto arrived = notes(std::size(cases));
    // Stops the test on a wrong count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(arrived.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(arrived[i], cases[i].expected) << cases[i].expression;
        if (cases[i].integer) {
            EXPECT_EQ(arrived[i].is_number_integer(), *cases[i].integer) << cases[i].expression;
        }
    }
}

// An integer has no negative zero, NaN or infinity, so these need a double. The sign bit is read
// because -0.0 equals 0.0, and isnan() is used because NaN equals nothing, itself included.
TEST_F(ScriptRuntimeTest, NegativeZeroAndNonFiniteNumbersArriveAsDoubles) {
    run("NativeModules.ScriptTestModule.note(-0);"
        "NativeModules.ScriptTestModule.note(NaN);"
        "NativeModules.ScriptTestModule.note(-Infinity)");
    const auto arrived = notes(3);
    ASSERT_EQ(arrived.size(), 3u);
    ASSERT_TRUE(arrived[0].is_number_float());
    EXPECT_TRUE(std::signbit(arrived[0].get<double>()));
    ASSERT_TRUE(arrived[1].is_number_float());
    EXPECT_TRUE(std::isnan(arrived[1].get<double>()));
    ASSERT_TRUE(arrived[2].is_number_float());
    EXPECT_EQ(arrived[2].get<double>(), -INFINITY);
}

TEST_F(ScriptRuntimeTest, ValuesComeBackFromNativeCodeUnchanged) {
    // Each value goes to native code and back; the script compares.
    run(R"js(
        const same = (a, b) => {
          if (Object.is(a, b)) return true;
          if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
          if (Array.isArray(a) !== Array.isArray(b)) return false;
          const keys = Object.keys(a);
          if (keys.length !== Object.keys(b).length) return false;
          return keys.every((key) => same(a[key], b[key]));
        };
        const values = [0, -0, 1.5, 2 ** 53, -(2 ** 53), 2 ** 60, Number.MAX_VALUE, NaN, '',
                        'a\u0000b', '\u{1F600}\u00e9', [], {}, [1, [2, [3]]],
                        {x: {y: {z: 'deep'}}, list: [null, true, false]}];
        Promise.all(values.map((value) => NativeModules.ScriptTestModule.echo(value)))
          .then((back) => NativeModules.ScriptTestModule.note(
              values.map((value, i) => same(value, back[i]))));
    )js");
    const auto arrived = notes(1);
    ASSERT_EQ(arrived.size(), 1u);
    // One true for each of the 15 entries in `values`; adding an entry means raising this number.
    EXPECT_EQ(arrived[0], Value(std::vector<bool>(15, true)));
}

TEST_F(ScriptRuntimeTest, NativeIntegersBeyondTheScriptsRangeBecomeNumbers) {
    // 2 ** 64 - 1 has no exact script number and rounds up to 2 ** 64. The smallest value, -(2 **
    // 63), is a power of two and stays exact.
    EXPECT_EQ(valueOf("NativeModules.ScriptTestModule.largest === 2 ** 64"), true);
    EXPECT_EQ(valueOf("NativeModules.ScriptTestModule.smallest === -(2 ** 63)"), true);
}

// Arguments are converted during the call, so even echo, which otherwise answers by promise,
// throws here. The second call hides the cycle one level down, inside an array.
TEST_F(ScriptRuntimeTest, ACyclicValueIsATypeErrorAtTheCall) {
    run(R"js(
        const cyclic = {name: 'loop'};
        cyclic.self = cyclic;
        for (const call of [() => NativeModules.ScriptTestModule.echo(cyclic),
                            () => NativeModules.ScriptTestModule.note([cyclic])]) {
          try {
            call();
            NativeModules.ScriptTestModule.note('no error');
          } catch (error) {
            NativeModules.ScriptTestModule.note(error instanceof TypeError);
          }
        }
    )js");
    EXPECT_EQ(notes(2), (std::vector<Value>{true, true}));
}

TEST_F(ScriptRuntimeTest, TextWithALoneSurrogateIsRefusedNotReplaced) {
    // Each would have become U+FFFD, and "user\uD800" one key with "user\uDBFF".
    const char* const refused[] = {
        "'user\\uD800'",         "'user\\uDBFF'",         "'\\uDC00'",
        "'\\uDE00\\uD83D'", // a pair in the wrong order
        "({['key\\uD800']: 1})", "[['deep', '\\uDFFF']]",
    };
    // A promise method reports the bad text as a rejection, so a throw at the call would skip
    // then() and leave a note missing. The list covers either half alone, a reversed pair, an
    // object key and a nested element.
    for (const char* value : refused) {
        run(std::string("NativeModules.ScriptTestModule.echo(") + value +
            ").then(() => NativeModules.ScriptTestModule.note('accepted'),"
            "       (error) => NativeModules.ScriptTestModule.note([error.code, error.message]))");
    }
    const auto arrived = notes(std::size(refused));
    ASSERT_EQ(arrived.size(), std::size(refused));
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(arrived[i],
                  Value::array({"E_INVALID", "ScriptTestModule.echo: text is not valid Unicode (it "
                                             "holds a lone surrogate)"}))
            << refused[i];
    }
    // A synchronous method has no promise to reject, so the same code arrives on a thrown error.
    EXPECT_EQ(valueOf(R"js(
        (() => {
          try { NativeModules.ScriptTestModule.add('\uD800', 1); return 'no error'; }
          catch (error) { return error.code; }
        })())js"),
              "E_INVALID");
}

// Each text serves as both key and value, so a changed key would make the lookup give undefined.
// The samples are a pair written as two escapes, a sequence with a joiner, and the highest code
// point there is.
TEST_F(ScriptRuntimeTest, SurrogatePairsComeBackWhole) {
    run(R"js(
        const texts = ['\uD83D\uDE00', 'a\u{1F468}\u200D\u{1F469}b', '\u{10FFFF}'];
        Promise.all(texts.map((text) => NativeModules.ScriptTestModule.echo({[text]: text})))
          .then((back) => NativeModules.ScriptTestModule.note(
              back.map((record, i) => record[texts[i]] === texts[i])));
    )js");
    EXPECT_EQ(notes(1), std::vector<Value>{Value::array({true, true, true})});
}

TEST_F(ScriptRuntimeTest, BigIntsAndSymbolsAreTypeErrorsAtTheCall) {
    // Five values times three calls give the 15 results expected below. The calls cover a promise,
    // a fire-and-forget and a synchronous method; the values hold the offending item at the top,
    // inside an array or object, and as the 0n element of a typed array.
    run(R"js(
        const values = [10n, Symbol('s'), [1, [2n]], {a: {b: Symbol.iterator}},
                        new BigInt64Array(1)];
        const calls = [(value) => NativeModules.ScriptTestModule.echo(value),
                       (value) => NativeModules.ScriptTestModule.note([value]),
                       (value) => NativeModules.ScriptTestModule.add(value, 1)];
        NativeModules.ScriptTestModule.note(values.flatMap((value) => calls.map((call) => {
          try {
            call(value);
            return 'no error';
          } catch (error) {
            return error instanceof TypeError;
          }
        })));
    )js");
    EXPECT_EQ(notes(1), std::vector<Value>{Value(std::vector<bool>(15, true))});
}

// The script must catch the very object it threw, which === proves; a wrapped or copied error
// would fail. The throw comes from an object's getter, an array element, a nested getter and, with
// the proxy, the listing of keys before any member is read.
TEST_F(ScriptRuntimeTest, AnExceptionWhileReadingAnArgumentIsTheCallsOwn) {
    run(R"js(
        const thrown = new RangeError('not readable');
        const values = [{get boom() { throw thrown; }},
                        Object.defineProperty([1], 0, {get() { throw thrown; }}),
                        [{nested: {get boom() { throw thrown; }}}],
                        new Proxy({}, {ownKeys() { throw thrown; }})];
        NativeModules.ScriptTestModule.note(values.map((value) => {
          try {
            NativeModules.ScriptTestModule.echo(value);
            return 'no error';
          } catch (error) {
            return error === thrown;
          }
        }));
    )js");
    EXPECT_EQ(notes(1), std::vector<Value>{Value(std::vector<bool>(4, true))});
}

} // namespace
} // namespace script_test
