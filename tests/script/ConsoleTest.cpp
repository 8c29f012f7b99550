// console as authors know it from Node: values printed as util.inspect
// prints them, format substitution, and the console's other methods.
#include "ScriptRuntimeFixture.h"

namespace script_test {
namespace {

// Adds a way to empty both streams between scripts, so that one runtime can serve a whole table of
// cases and each comparison sees the text of its own script alone.
class Console : public ScriptRuntimeTest {
  protected:
    // What the runtime wrote to each stream since the last call.
    std::pair<std::string, std::string> takeStreams() {
        // Copying and clearing happen inside one onScript call, the way these tests reach the
        // runtime's state from outside. Split into two calls, text written between them would be
        // cleared without ever being returned.
        return onScript([this] {
            // str() returns copies, so the pair survives the clearing below. Output comes first
            // and errors second, the order in which callers unpack it.
            auto written = std::make_pair(output.str(), errors.str());
            output.str("");
            errors.str("");
            return written;
        });
    }
};

// The cases share one runtime, so none may rely on what another leaves behind. Some limits they
// pin: nesting is cut at the fourth object, so { a: { b: { c: { d: 1 } } } } ends in c: [Object];
// an array of 101 items shows eight rows of 12 and one of 4, then "1 more item". In a format, %i
// cuts 3.9 to 3 while %d keeps 42.5, %c swallows its argument and prints nothing, and a '%d' among
// the later arguments stays as it is.
TEST_F(Console, PrintsValuesAsNodeDoes) {
    struct Case {
        // Held as a raw string, so an escape such as the one in 'a\nb' reaches the script engine
        // as two characters and is resolved there, not by the C++ compiler.
        const char* script;
        // The complete output, including the newline that ends a console call; that is why each
        // raw string closes on a line of its own.
        const char* expected;
    };
    // Each expected text is what Node 20 printed (`node -e SCRIPT`) for the
    // same script.
    const Case cases[] = {
        {R"js(console.log('text', 1, -0, 5n, true, null, undefined, Symbol('s')))js",
         R"txt(text 1 -0 5n true null undefined Symbol(s)
)txt"},
        {R"js(console.log({ a: 1, b: 'x', c: undefined, d: [1, 2, { e: null }] }))js",
         R"txt({ a: 1, b: 'x', c: undefined, d: [ 1, 2, { e: null } ] }
)txt"},
        {R"js(console.log({ a: { b: { c: { d: 1 } } }, arr: [[[[1]]]] }))js",
         R"txt({ a: { b: { c: [Object] } }, arr: [ [ [Array] ] ] }
)txt"},
        {R"js(console.log(new Map([['k', 1], [{ o: 1 }, [2]]]), new Set([1, 'two']), new Map(), new Set()))js",
         R"txt(Map(2) { 'k' => 1, { o: 1 } => [ 2 ] } Set(2) { 1, 'two' } Map(0) {} Set(0) {}
)txt"},
        {R"js(const o = { name: 'loop' }; o.self = o; o.list = [o]; console.log(o))js",
         R"txt(<ref *1> { name: 'loop', self: [Circular *1], list: [ [Circular *1] ] }
)txt"},
        {R"js(console.log(function named() {}, () => {}, async function go() {}, function* gen() {}, class Foo {}, class Bar extends Array {}))js",
         R"txt([Function: named] [Function (anonymous)] [AsyncFunction: go] [GeneratorFunction: gen] [class Foo] [class Bar extends Array]
)txt"},
        {R"js(class Foo { constructor() { this.a = 1; } } class Empty {} console.log(new Foo(), new Empty(), Object.create(null), Object.assign(Object.create(null), { x: 1 })))js",
         R"txt(Foo { a: 1 } Empty {} [Object: null prototype] {} [Object: null prototype] { x: 1 }
)txt"},
        {R"js(console.log(new Uint8Array([1, 2, 3]), new Float64Array(0), new Int16Array([-1, 256]), new Uint8Array([1, 2]).buffer))js",
         R"txt(Uint8Array(3) [ 1, 2, 3 ] Float64Array(0) [] Int16Array(2) [ -1, 256 ] ArrayBuffer { [Uint8Contents]: <01 02>, byteLength: 2 }
)txt"},
        {R"js(console.log(new Date(0), { when: new Date(86400000) }, /a+b/gi, { re: /x/ }))js",
         R"txt(1970-01-01T00:00:00.000Z { when: 1970-01-02T00:00:00.000Z } /a+b/gi { re: /x/ }
)txt"},
        {R"js(console.log({ s: Symbol('t'), [Symbol('key')]: 1, 'two words': 2, quote: "it's", both: 'say "it\'s"', nl: 'a\nb' }))js",
         R"txt({
  s: Symbol(t),
  'two words': 2,
  quote: "it's",
  both: `say "it's"`,
  nl: 'a\nb',
  [Symbol(key)]: 1
}
)txt"},
        {R"js(console.log(Array.from({ length: 30 }, (_, i) => i * 3)))js",
         R"txt([
   0,  3,  6,  9, 12, 15, 18, 21, 24,
  27, 30, 33, 36, 39, 42, 45, 48, 51,
  54, 57, 60, 63, 66, 69, 72, 75, 78,
  81, 84, 87
]
)txt"},
        {R"js(console.log(['apple', 'banana', 'cherry', 'date', 'elderberry', 'fig', 'grape', 'honeydew']))js",
         R"txt([
  'apple',
  'banana',
  'cherry',
  'date',
  'elderberry',
  'fig',
  'grape',
  'honeydew'
]
)txt"},
        {R"js(console.log({ alpha: 'aaaaaaaaaaaaaaaaaaaa', beta: 'bbbbbbbbbbbbbbbbbbbb', gamma: 'cccccccccccccccccccc', delta: 1 }))js",
         R"txt({
  alpha: 'aaaaaaaaaaaaaaaaaaaa',
  beta: 'bbbbbbbbbbbbbbbbbbbb',
  gamma: 'cccccccccccccccccccc',
  delta: 1
}
)txt"},
        {R"js(console.log(Array.from({ length: 120 }, () => 0).length, Array.from({ length: 101 }, () => 'x')))js",
         R"txt(120 [
  'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
  'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
  'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
  'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
  'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
  'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
  'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
  'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
  'x', 'x', 'x', 'x',
  ... 1 more item
]
)txt"},
        {R"js(console.log([1, , , 4], { get g() { return 1; }, set s(v) {}, get gs() { return 1; }, set gs(v) {} }))js",
         R"txt([ 1, <2 empty items>, 4 ] { g: [Getter], s: [Setter], gs: [Getter/Setter] }
)txt"},
        {R"js(console.log('%s is %d years and %i days, %f%%', 'Bob', 42.5, 3.9, '1.5', 'extra', { x: 1 }))js",
         R"txt(Bob is 42.5 years and 3 days, 1.5% extra { x: 1 }
)txt"},
        {R"js(console.log('%j and %O and %o', { a: [1] }, { b: { c: { d: { e: 1 } } } }, { f: 1 }))js",
         R"txt({"a":[1]} and { b: { c: { d: [Object] } } } and { f: 1 }
)txt"},
        {R"js(console.log('%c styled %s', 'color: red', 'text', '%d', 'no more'))js",
         R"txt( styled text %d no more
)txt"},
        {R"js(console.log('%s', { a: { b: 1 } }, '%s', [1, [2, [3]]]))js",
         R"txt({ a: [Object] } %s [ 1, [ 2, [ 3 ] ] ]
)txt"},
        {R"js(console.log('%s|%s|%s', null, undefined, { toString() { return 'custom'; } }))js",
         R"txt(null|undefined|custom
)txt"},
        {R"js(console.log('100%', 'done', '%x'))js",
         R"txt(100% done %x
)txt"},
        {R"js(console.log([new Map([[1, { a: [1, 2] }]])], { nested: new Set([[1, 2]]) }))js",
         R"txt([ Map(1) { 1 => { a: [Array] } } ] { nested: Set(1) { [ 1, 2 ] } }
)txt"},
        {R"js(console.log({ fn: function f() {}, arrow: () => 1, cls: class K {} }))js",
         R"txt({ fn: [Function: f], arrow: [Function: arrow], cls: [class K] }
)txt"},
        {R"js(console.log([undefined, null, NaN, -0, 1e21, Infinity]))js",
         R"txt([ undefined, null, NaN, -0, 1e+21, Infinity ]
)txt"},
        {R"js(console.log(new Number(3), new String('ab'), new Boolean(false)))js",
         R"txt([Number: 3] [String: 'ab'] [Boolean: false]
)txt"},
    };
    for (const auto& c : cases) {
        // A script that fails to run ends the whole test, because its output would mean nothing.
        // The comparisons below use EXPECT instead, so one wrong text does not hide the cases
        // after it.
        ASSERT_TRUE(run(c.script)) << c.script << "\n" << errorText();
        // Has to be called once per case even if a stream were not checked, since this is also
        // what empties both for the next script.
        const auto [out, err] = takeStreams();
        EXPECT_EQ(out, c.expected) << c.script;
        EXPECT_EQ(err, "") << c.script;
    }
}

TEST_F(Console, MethodsWriteToTheStreamsNodeUses) {
    // Groups indent by two spaces per level: 'Outer' itself is at zero, its lines at two, and { a:
    // 1 } in the unnamed inner group at four, with no line for the missing label. Counters are
    // kept per label, so the default one runs 1, 2 and, after countReset, 1 again, untouched by
    // 'x'. In a table the columns are the union of the rows' keys, a missing cell stays blank, and
    // a row that is a plain value goes under Values. The list ['0'] keeps just that column, and a
    // string is simply logged.
    ASSERT_TRUE(run(R"js(
console.table([{ a: 1, b: 'x' }, { a: 2, c: true }]);
console.table({ r1: 1, r2: { a: [1, 2, 3, 4] } });
console.table(new Map([['k', { v: 1 }]]));
console.table(new Set(['s']));
console.table([[1, 2], [3]], ['0']);
console.table('plain');
console.group('Outer');
console.log('in\ntwo lines');
console.group();
console.info({ a: 1 });
console.groupEnd();
console.warn('warned');
console.groupEnd();
console.log('back');
console.count();
console.count('x');
console.count();
console.countReset();
console.count();
console.assert(true, 'never');
console.assert(false, 'broken %s', 'thing', 1);
console.assert(false);
console.assert(false, { a: 1 });
console.dir({ a: { b: { c: { d: 1 } } } }, { depth: 0 });
console.debug('debug %d', 7);
console.error('error', { e: 1 });
)js"));
    // Taken once, after the whole script, so the order of lines is checked within each stream but
    // not between the two.
    const auto [out, err] = takeStreams();
    // Both texts are Node 20's output for the same script.
    EXPECT_EQ(out, R"txt(┌─────────┬───┬─────┬──────┐
│ (index) │ a │ b   │ c    │
├─────────┼───┼─────┼──────┤
│ 0       │ 1 │ 'x' │      │
│ 1       │ 2 │     │ true │
└─────────┴───┴─────┴──────┘
┌─────────┬──────────────────────────────┬────────┐
│ (index) │ a                            │ Values │
├─────────┼──────────────────────────────┼────────┤
│ r1      │                              │ 1      │
│ r2      │ [ 1, 2, 3, ... 1 more item ] │        │
└─────────┴──────────────────────────────┴────────┘
┌───────────────────┬─────┬──────────┐
│ (iteration index) │ Key │ Values   │
├───────────────────┼─────┼──────────┤
│ 0                 │ 'k' │ { v: 1 } │
└───────────────────┴─────┴──────────┘
┌───────────────────┬────────┐
│ (iteration index) │ Values │
├───────────────────┼────────┤
│ 0                 │ 's'    │
└───────────────────┴────────┘
┌─────────┬───┐
│ (index) │ 0 │
├─────────┼───┤
│ 0       │ 1 │
│ 1       │ 3 │
└─────────┴───┘
plain
Outer
  in
  two lines
    { a: 1 }
back
default: 1
x: 1
default: 2
default: 1
{ a: [Object] }
debug 7
)txt");
    // The warning is indented because it was written after the inner group closed but inside
    // 'Outer': groups apply to both streams. An assertion that holds prints nothing, and an object
    // given as the message is turned into a string rather than inspected.
    EXPECT_EQ(err, R"txt(  warned
Assertion failed: broken thing 1
Assertion failed
Assertion failed: [object Object]
error { e: 1 }
)txt");
}

} // namespace
} // namespace script_test
