// fetch() end to end: real scripts in the headless app against the local
// test HTTP server, whose address they get as their third argument.
#include "TestApp.h"
#include "support/HttpTestServer.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using vivo::test::HttpTestServer;
using vivo::test::reported;
using vivo::test::ScopedEnvironment;
using vivo::test::TestApp;

// runScript puts this in front of a test's own script. The pattern skips the first two entries of
// argv and binds the two arguments runScript passes. Both arrive as text, so scripts join them
// into URLs by plain string addition.
constexpr const char* kServerArguments = R"JS(
const [, , BASE, REFUSED_PORT] = NativeModules.AppProcess.argv;
)JS";

// GoogleTest builds a new fixture for each test, so a test starts with its own server. The exact
// request log and the count of five compared further down rely on a log free of other tests'
// requests.
class Fetch : public testing::Test {
  protected:
    // The app object ends with this call, so tests work from the returned result. Data from a
    // script travels through its report calls and is picked up again with reported, matched by
    // label.
    vivo::test::ChildResult runScript(const std::string& script) {
        const TestApp app(std::string(kServerArguments) + script);
        return app.run({server.baseUrl(), std::to_string(HttpTestServer::refusedPort())});
    }

    // SDL reads these variables when it starts: the offscreen driver needs no display, the dummy
    // driver no sound device. They have to be set before run starts the app.
    ScopedEnvironment video{"SDL_VIDEODRIVER", "offscreen"};
    ScopedEnvironment audio{"SDL_AUDIODRIVER", "dummy"};
    HttpTestServer server;
};

TEST_F(Fetch, AnswersCarryStatusHeadersAndBodies) {
    // In the get report the order of the properties counts: json() is awaited for echoed before
    // bodyUsed is read for used, which is why used comes out true. bytes(count) yields (i * 7 + 3)
    // % 256, that is 3, 10, 17, 24 and so on, so a shifted or cut body differs from what was sent.
    // The header filter drops whatever else the client adds to the request.
    const auto result = runScript(R"JS(
const bytes = (count) => Array.from({ length: count }, (_, i) => (i * 7 + 3) % 256);
const arrayOf = (buffer) => Array.from(new Uint8Array(buffer));
run(async () => {
    const get = await fetch(BASE + "/echo?x=1");
    report("get", { ok: get.ok, status: get.status, statusText: get.statusText,
                    url: get.url, type: get.headers.get("CONTENT-TYPE"),
                    echoed: (await get.json()).method, used: get.bodyUsed });
    report("second read", await settle(get.text()));

    const post = await fetch(BASE + "/echo", { method: "post", body: "h\u00e9llo \u{1F600}",
                                               headers: { "X-Test": "one", "x-other": "two" } });
    const echoed = await post.json();
    report("post", { method: echoed.method, body: echoed.body,
                     headers: echoed.headers.filter(([name]) => /^(x-|content-type)/i.test(name))
                                            .map(([name, value]) => [name.toLowerCase(), value]) });

    // Lengths that leave each remainder of base64's groups of three.
    for (const count of [0, 1, 2, 3, 1000]) {
        const sent = bytes(count);
        const answer = await fetch(BASE + "/reflect", { method: "POST",
                                                        body: new Uint8Array(sent) });
        const typed = await fetch(BASE + "/reflect", { method: "PUT",
                                                       body: new Uint8Array(sent).buffer });
        report("reflect " + count, { same: JSON.stringify(arrayOf(await answer.arrayBuffer())) ===
                                             JSON.stringify(sent),
                                     sameFromBuffer: JSON.stringify(arrayOf(await typed.arrayBuffer())) ===
                                                     JSON.stringify(sent) });
    }
    const view = new Uint8Array(bytes(10)).subarray(2, 6);
    const viewed = await fetch(BASE + "/reflect", { method: "POST", body: view });
    report("subarray", arrayOf(await viewed.arrayBuffer()));
    const generated = arrayOf(await (await fetch(BASE + "/bytes/70000")).arrayBuffer());
    report("bytes", { length: generated.length, pattern: generated.every((b, i) => b === i % 256) });

    const upload = new Uint8Array(bytes(4096));
    const put = await fetch(BASE + "/store/slot/1", { method: "PUT", body: upload });
    const back = arrayOf(await (await fetch(BASE + "/store/slot/1")).arrayBuffer());
    report("upload", { status: put.status, ok: put.ok,
                       intact: JSON.stringify(back) === JSON.stringify(arrayOf(upload.buffer)) });

    for (const code of [404, 500, 503]) {
        const failed = await fetch(BASE + "/status/" + code);
        report("status " + code, { ok: failed.ok, status: failed.status, text: await failed.text() });
    }

    const repeated = await fetch(BASE + "/headers");
    report("headers", { multi: repeated.headers.get("x-multi"), has: repeated.headers.has("X-MULTI"),
                        missing: repeated.headers.get("x-none"),
                        cookies: repeated.headers.getSetCookie(),
                        names: [...repeated.headers.keys()].filter((name) => /^(x-|set-)/.test(name)) });

    const redirected = await fetch(BASE + "/redirect/3");
    report("redirected", { status: redirected.status, url: redirected.url });
    report("too many redirects", await settle(fetch(BASE + "/redirect/11")));
    const invalidText = await fetch(BASE + "/reflect", { method: "POST",
                                                         body: new Uint8Array([0x61, 0xff, 0x62]) });
    report("bad utf-8", await invalidText.text());
});
)JS");
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The extra parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the commas inside the braces. The script asks for CONTENT-TYPE, so header
    // lookup has to ignore case.
    EXPECT_EQ(reported(result.out, "get"), (json{{"ok", true},
                                                 {"status", 200},
                                                 {"statusText", "OK"},
                                                 {"url", server.baseUrl() + "/echo?x=1"},
                                                 {"type", "application/json"},
                                                 {"echoed", "GET"},
                                                 {"used", true}}));
    // json() has already used up this body, so text() must reject. Only isError is compared; code
    // and message stay open.
    EXPECT_EQ(reported(result.out, "second read")["isError"], true);
    // The lower-case post has to arrive as POST. The script gives no content type, so the expected
    // one is the default for a string body. Headers are expected sorted by name, not in the order
    // they were set. The outer json::array is required: a braced list of pairs that begin with
    // strings would become an object.
    EXPECT_EQ(
        reported(result.out, "post"),
        (json{{"method", "POST"},
              {"body", "h\u00e9llo \U0001F600"},
              {"headers",
               json::array({json::array({"content-type", "text/plain;charset=UTF-8"}),
                            json::array({"x-other", "two"}), json::array({"x-test", "one"})})}}));
    for (const char* count : {"0", "1", "2", "3", "1000"}) {
        EXPECT_EQ(reported(result.out, std::string("reflect ") + count),
                  (json{{"same", true}, {"sameFromBuffer", true}}))
            << count;
    }
    // Positions 2 to 5 of the ten bytes: 2 * 7 + 3 = 17, up to 5 * 7 + 3 = 38. Sending the whole
    // underlying buffer instead of the view would give ten numbers starting with 3.
    EXPECT_EQ(reported(result.out, "subarray"), (json{17, 24, 31, 38}));
    EXPECT_EQ(reported(result.out, "bytes"), (json{{"length", 70000}, {"pattern", true}}));
    EXPECT_EQ(reported(result.out, "upload"),
              (json{{"status", 201}, {"ok", true}, {"intact", true}}));
    // An HTTP error status must fulfil the promise, not reject it: ok is false for a 404, yet its
    // body is still readable.
    for (const int code : {404, 500, 503}) {
        EXPECT_EQ(
            reported(result.out, "status " + std::to_string(code)),
            (json{{"ok", false}, {"status", code}, {"text", "status " + std::to_string(code)}}))
            << code;
    }
    // Values of x-multi come joined by a comma and a space, while cookies stay separate in
    // getSetCookie. An absent name gives null. The names are lower-case and sorted, with
    // set-cookie listed once for two cookies.
    EXPECT_EQ(reported(result.out, "headers"), (json{{"multi", "one, two"},
                                                     {"has", true},
                                                     {"missing", nullptr},
                                                     {"cookies", {"a=1", "b=2"}},
                                                     {"names", {"set-cookie", "x-multi"}}}));
    EXPECT_EQ(reported(result.out, "redirected"),
              (json{{"status", 200}, {"url", server.baseUrl() + "/echo"}}));
    // settle turns the rejection into a plain object that can be reported. Three redirects succeed
    // above and eleven fail here, so the limit lies from three to ten.
    const auto tooMany = reported(result.out, "too many redirects");
    EXPECT_EQ(tooMany["ok"], false);
    EXPECT_EQ(tooMany["code"], "E_NETWORK");
    // The byte 0xFF cannot occur in UTF-8, so text() must put U+FFFD in its place and keep both
    // letters rather than reject.
    EXPECT_EQ(reported(result.out, "bad utf-8"), "a\uFFFDb");
}

TEST_F(Fetch, TransportFailuresAndUnsafeRequestsReject) {
    // The cases run one after another, so the server's log has a fixed order. In the redirect case
    // the first request is allowed; the refusal has to come when the answer points to a file URL.
    const auto result = runScript(R"JS(
run(async () => {
    const cases = {
        refused: ["http://127.0.0.1:" + REFUSED_PORT + "/echo"],
        timeout: [BASE + "/slow/30000", { timeout: 300 }],
        file: ["file:///etc/passwd"],
        ftp: ["ftp://127.0.0.1/"],
        "redirect to file": [BASE + "/redirect-to?url=" + encodeURIComponent("file:///etc/passwd")],
        "header line break": [BASE + "/echo", { headers: { "X-A": "1\r\nX-Injected: 2" } }],
        "method with space": [BASE + "/echo", { method: "GET /x" }],
        "body on GET": [BASE + "/echo", { body: "text" }],
        "zero timeout": [BASE + "/echo", { timeout: 0 }],
    };
    for (const [name, args] of Object.entries(cases)) {
        const answer = await settle(fetch(...args));
        report(name, { ok: answer.ok, isError: answer.isError, code: answer.code });
    }
    report("bad header name", await settle(fetch(BASE + "/echo", { headers: { "a b": "1" } })));
    // Nothing unsafe reached the server.
    const log = await (await fetch(BASE + "/_log")).json();
    report("seen", log.map((entry) => entry.path));
});
)JS");
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // Names must match the keys of cases in the script. E_INVALID marks a malformed request,
    // E_NOT_ALLOWED a scheme that may not be fetched. A timeout of 0 counts as malformed, not as
    // no limit.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"refused", "E_NETWORK"},
        {"timeout", "E_TIMEOUT"},
        {"file", "E_NOT_ALLOWED"},
        {"ftp", "E_NOT_ALLOWED"},
        {"redirect to file", "E_NOT_ALLOWED"},
        {"header line break", "E_INVALID"},
        {"method with space", "E_INVALID"},
        {"body on GET", "E_INVALID"},
        {"zero timeout", "E_INVALID"},
    };
    for (const auto& [name, code] : expected) {
        EXPECT_EQ(reported(result.out, name),
                  (json{{"ok", false}, {"isError", true}, {"code", code}}))
            << name;
    }
    EXPECT_EQ(reported(result.out, "bad header name")["isError"], true);
    // /echo is absent because the malformed requests to it must be turned away before anything is
    // sent. The request for the log does not list itself.
    EXPECT_EQ(reported(result.out, "seen"), (json{"/slow/30000", "/redirect-to"}));
}

TEST_F(Fetch, ManyParallelFetchesEachGetTheirOwnAnswer) {
    // i % 10 === 9 is checked first, so 9 and 39 go to the refused port although they are
    // multiples of three. That makes 6 refused, 18 slow and 36 echoed requests. Slow answers can
    // arrive after later ones, yet allSettled keeps them in index order.
    const auto result = runScript(R"JS(
run(async () => {
    const count = 60;
    const answers = await Promise.allSettled(Array.from({ length: count }, async (_, i) => {
        if (i % 10 === 9) return fetch("http://127.0.0.1:" + REFUSED_PORT + "/" + i);
        const response = await fetch(BASE + (i % 3 === 0 ? "/slow/50" : "/echo") + "?i=" + i,
                                     { method: "POST", body: String(i) });
        return i % 3 === 0 ? response.text() : (await response.json()).body;
    }));
    report("answers", answers.map((answer, i) =>
        answer.status === "rejected" ? answer.reason.code
                                     : answer.value === (i % 3 === 0 ? "slow" : String(i))));
});
)JS");
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // true stands for the right body: "slow", or the index that this very request sent.
    json expected = json::array();
    for (int i = 0; i < 60; ++i) {
        expected.push_back(i % 10 == 9 ? json("E_NETWORK") : json(true));
    }
    EXPECT_EQ(reported(result.out, "answers"), expected);
}

// The app ends with requests still running: they are cancelled, nothing
// answers into the gone script layer, and the app exits as asked.
TEST_F(Fetch, AppEndsCleanlyWithRequestsRunning) {
    // The fetches are not awaited, and their long timeout keeps it from ending them first. until
    // polls the log, which does not count the polling itself.
    const auto result = runScript(R"JS(
for (let i = 0; i < 5; i++) {
    fetch(BASE + "/slow/600000?i=" + i, { timeout: 600000 })
        .then(() => console.log("ANSWERED"), (error) => console.log("REJECTED " + error.code));
}
(async () => {
    // Every slow request has reached the server before the app ends.
    await until(async () => (await (await fetch(BASE + "/_log")).json()).length >= 5, "requests");
    report("ending", true);
    NativeModules.AppProcess.exit(3);
})();
)JS");
    EXPECT_FALSE(result.timedOut);
    // 3 is the code the script passes to exit, so an ordinary end with 0 would not match.
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(reported(result.out, "ending"), true);
    EXPECT_EQ(result.err.find("ANSWERED"), std::string::npos) << result.err;
}

} // namespace
