// The store, crypto, app-information, locale, screen and link facilities end
// to end: real scripts in the headless app call them through the bridge.
#include "TestApp.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using vivo::test::reported;
using vivo::test::ScopedEnvironment;
using vivo::test::TestApp;
using namespace std::chrono_literals;

// Sets SDL's offscreen video and dummy audio drivers, which need neither a display nor a sound
// device. The test framework builds a new fixture for each test, so both settings are made afresh
// before a test body starts its apps.
class CoreFacilities : public testing::Test {
  protected:
    ScopedEnvironment video{"SDL_VIDEODRIVER", "offscreen"};
    ScopedEnvironment audio{"SDL_AUDIODRIVER", "dummy"};
};

// Polls `done` every few milliseconds until it answers true or a generous
// deadline passes; answers whether it did.
bool eventually(const std::function<bool()>& done) {
    // The steady clock is not moved by changes to the system time, so the wait can be neither cut
    // short nor stretched by them.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The condition is asked before the deadline is looked at, so it runs at least once. The
    // deadline is checked between calls and cannot interrupt one that blocks.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Reads the bytes unchanged; a file that cannot be opened gives an empty string rather than an
// error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One script stores, a second launch of the same app reads back; writes
// issued together all land; arguments that are not strings are refused.
TEST_F(CoreFacilities, KeyValueStoreKeepsWhatWasSetAcrossLaunches) {
    // The raw literal leaves the backslash escapes for the JavaScript engine to decode, so the
    // stored greeting holds a two-byte UTF-8 character and an embedded NUL.
    const std::string script = R"JS(
const store = NativeModules.KeyValueStore;
run(async () => {
    if (NativeModules.AppProcess.argv[2] === "first") {
        report("missing", await store.getItem("nothing"));
        await store.setItem("greeting", "hello \u00e9\u0000end");
        // Writes issued together, as a game's save hook does.
        const writes = [];
        for (let batch = 0; batch < 10; ++batch) {
            const entries = [];
            for (let i = 0; i < 20; ++i) entries.push(["slot" + batch + "-" + i, String(batch * i)]);
            writes.push(store.multiSet(entries));
            writes.push(store.setItem("single" + batch, "v" + batch));
        }
        await Promise.all(writes);
        await store.setItem("temporary", "x");
        await store.removeItem("temporary");
        report("errors", [
            await settle(store.setItem(1, "x")),
            await settle(store.setItem("k", 2)),
            await settle(store.getItem(null)),
            await settle(store.multiSet([["only key"]])),
            await settle(store.multiGet("not an array")),
        ].map((r) => [r.ok, r.code]));
        report("untouched by refused calls", await store.getItem("k"));
    } else {
        report("greeting", await store.getItem("greeting"));
        report("keys", (await store.getAllKeys()).length);
        report("pairs", await store.multiGet(["slot9-19", "single3", "temporary"]));
        await store.multiRemove(["greeting", "single3"]);
        report("after remove", await store.multiGet(["greeting", "single3", "single4"]));
        await store.clear();
        report("after clear", await store.getAllKeys());
    }
});
)JS";
    // Both launches use this one app object and thus the same data folder; the argument passed to
    // run picks the storing or the reading branch of the script.
    const TestApp app(script);
    const auto first = app.run({"first"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(reported(first.out, "missing"), nullptr);
    // The refused calls are, in order: a number as key, a number as value, null as key, a pair
    // without its value, and a string in place of the array.
    EXPECT_EQ(reported(first.out, "errors"),
              json::parse(R"([[false,"E_INVALID"],[false,"E_INVALID"],[false,"E_INVALID"],
                              [false,"E_INVALID"],[false,"E_INVALID"]])"));
    // The refused setItem("k", 2) must not have stored a converted value on its way to the error.
    EXPECT_EQ(reported(first.out, "untouched by refused calls"), nullptr);
    // The app has no manifest here, so its data lies in the default identifier's folder, "vivo".
    EXPECT_TRUE(std::filesystem::exists(app.dataHome() + "/vivo/key-value-store.sqlite3"));

    const auto second = app.run({"second"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The length is given because construction from a plain C string would stop at the NUL: 6
    // bytes for "hello ", 2 for the accented letter, 1 for the NUL and 3 for "end" make 12.
    EXPECT_EQ(reported(second.out, "greeting"), std::string("hello \xc3\xa9\0end", 12));
    // One greeting, 10 batches of 20 slots and 10 singles make 211 keys. The removed "temporary"
    // and the refused writes must not be counted.
    EXPECT_EQ(reported(second.out, "keys"), 1 + 200 + 10);
    // The value of slot9-19 is batch times index, 9 * 19 = 171. Pairs come back in the order asked
    // for, with null for a key that is not there.
    EXPECT_EQ(reported(second.out, "pairs"),
              json::parse(R"([["slot9-19","171"],["single3","v3"],["temporary",null]])"));
    // single4 was not in the removal list and has to keep its value, so multiRemove is shown to
    // take away just the keys it was given.
    EXPECT_EQ(reported(second.out, "after remove"),
              json::parse(R"([["greeting",null],["single3",null],["single4","v4"]])"));
    EXPECT_EQ(reported(second.out, "after clear"), json::array());
}

// A write whose promise resolved is on disk: the app killed right after it
// finds the value at its next launch.
TEST_F(CoreFacilities, KeyValueStoreWriteSurvivesTheAppBeingKilled) {
    const TestApp app(R"JS(
const store = NativeModules.KeyValueStore;
run(async () => {
    if (NativeModules.AppProcess.argv[2] === "write") {
        await store.setItem("progress", "chapter 3");
        // Tells the test the write has been answered; a file beside the
        // store, so the test never touches the store's own locks.
        await NativeModules.FileSystem.writeText(NativeModules.FileSystem.documentDirectory + "/answered", "");
        await new Promise(() => {}); // runs until killed
    }
    report("progress", await store.getItem("progress"));
});
)JS");
    // start returns while the app is still running, where run would wait for its end; this script
    // branch waits on a promise that does not resolve.
    auto writer = app.start({"write"});
    // The script creates the marker after awaiting setItem, so once the file exists the store has
    // already answered the write.
    const bool stored =
        eventually([&] { return std::filesystem::exists(app.dataHome() + "/vivo/answered"); });
    // SIGKILL cannot be caught, so the app gets no chance to flush anything on its way out. It is
    // sent even when the marker did not appear, as the process would otherwise go on running.
    writer->signal(SIGKILL);
    const auto written = writer->finish(1min);
    // Checked after finish, so that the app is gone and its error output can be shown when the
    // marker was not seen in time.
    ASSERT_TRUE(stored) << written.err;

    const auto reader = app.run({"read"});
    ASSERT_EQ(reader.exitCode, 0) << reader.err;
    EXPECT_EQ(reported(reader.out, "progress"), "chapter 3");
}

TEST_F(CoreFacilities, CryptoDigestsRandomValuesAndAesGcm) {
    const TestApp app(R"JS(
const crypto = NativeModules.Crypto;
const aes = NativeModules.AesCrypto;
run(async () => {
    report("digests", [
        await crypto.digest("SHA-256", "abc"),
        await crypto.digest("SHA-1", "abc", "utf8"),
        await crypto.digest("MD5", "YWJj", "base64"),
        await crypto.digest("SHA-512", "", "utf8"),
    ]);
    report("digest errors", [
        await settle(crypto.digest("SHA-3", "abc")),
        await settle(crypto.digest("SHA-256", "@@", "base64")),
        await settle(crypto.digest("SHA-256", "abc", "latin1")),
        await settle(crypto.getRandomBytes(-1)),
    ].map((r) => r.code));
    const random = [await crypto.getRandomBytes(32), await crypto.getRandomBytes(32)];
    report("random", random);
    report("uuids", [crypto.randomUUID(), crypto.randomUUID()]);

    const key = await aes.generateKey(256);
    const plain = "c2F2ZSBkYXRhAAEC"; // "save data" and three bytes
    const aad = "c2xvdDE=";
    const sealed = await aes.encrypt(plain, key, aad);
    report("sealed", sealed);
    report("opened", await aes.decrypt(sealed, key, aad));
    const flipped = (text) => (text[0] === "A" ? "B" : "A") + text.slice(1);
    report("tampered", [
        await settle(aes.decrypt({ ...sealed, ciphertext: flipped(sealed.ciphertext) }, key, aad)),
        await settle(aes.decrypt({ ...sealed, tag: flipped(sealed.tag) }, key, aad)),
        await settle(aes.decrypt(sealed, await aes.generateKey(256), aad)),
        await settle(aes.decrypt(sealed, key, null)),
    ].map((r) => r.code));
    report("aes errors", [
        await settle(aes.generateKey(100)),
        await settle(aes.encrypt(plain, "c2hvcnQ=", null)),
        await settle(aes.encrypt("not base64!", key, null)),
    ].map((r) => r.code));
});
)JS");
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The digests are lower-case hex in the order of the calls. Two digits per byte give 64
    // characters for SHA-256, 40 for SHA-1, 32 for MD5 and 128 for SHA-512.
    EXPECT_EQ(reported(result.out, "digests"), json::parse(R"([
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
        "a9993e364706816aba3e25717850c26c9cd0d89d",
        "900150983cd24fb0d6963f7d28e17f72",
        "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"])"));
    // Refused in turn: an unknown algorithm, text that is not base64, an unknown encoding name and
    // a negative byte count.
    EXPECT_EQ(reported(result.out, "digest errors"),
              json::parse(R"(["E_INVALID","E_INVALID","E_INVALID","E_INVALID"])"));
    const auto random = reported(result.out, "random");
    // The size is asserted before the elements are used, so a short answer ends the test instead
    // of leading to an index out of range.
    ASSERT_EQ(random.size(), 2u);
    // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11 groups, so 44
    // characters with padding.
    EXPECT_EQ(random[0].get<std::string>().size(), 44u); // 32 bytes in base64
    // Two draws of 32 random bytes are equal with a chance of 1 in 2^256, so equality here means
    // the generator repeats itself.
    EXPECT_NE(random[0], random[1]);
    const auto uuids = reported(result.out, "uuids");
    ASSERT_EQ(uuids.size(), 2u);
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(uuids[0].get<std::string>().size(), 36u);
    EXPECT_NE(uuids[0], uuids[1]);

    const auto sealed = reported(result.out, "sealed");
    // 12 bytes are exactly 4 base64 groups, so 16 characters without padding; the 16-byte tag
    // below fills 6 groups, the last one padded, so 24.
    EXPECT_EQ(sealed["iv"].get<std::string>().size(), 16u);  // 12 bytes
    EXPECT_EQ(sealed["tag"].get<std::string>().size(), 24u); // 16 bytes
    EXPECT_NE(sealed["ciphertext"], "c2F2ZSBkYXRhAAEC");
    EXPECT_EQ(reported(result.out, "opened"), "c2F2ZSBkYXRhAAEC");
    // GCM authenticates ciphertext, tag, key and additional data together, so a change to any one
    // of them must fail, and with the same code. The script's flipped helper turns a leading "A"
    // into "B" and any other first character into "A", so the decoded bytes differ whatever the
    // random output was.
    EXPECT_EQ(reported(result.out, "tampered"),
              json::parse(R"(["E_DECRYPT","E_DECRYPT","E_DECRYPT","E_DECRYPT"])"));
    // Refused before any encryption: 100 bits is not an AES key size, the second call's key is
    // only 5 bytes long, and the third plaintext is not base64. These are argument errors, apart
    // from the E_DECRYPT above.
    EXPECT_EQ(reported(result.out, "aes errors"),
              json::parse(R"(["E_INVALID","E_INVALID","E_INVALID"])"));
}

TEST_F(CoreFacilities, AppInformationLocaleScreenAndDesktopAnswers) {
    const TestApp app(R"JS(
run(async () => {
    const application = NativeModules.Application;
    report("application", { name: application.name, version: application.version,
        build: application.build, identifier: application.identifier,
        platform: application.platform, documentDirectory: application.documentDirectory,
        cacheDirectory: application.cacheDirectory });
    const constants = NativeModules.Constants;
    report("constants", { appName: constants.appName, appVersion: constants.appVersion,
        platform: constants.platform, statusBarHeight: constants.statusBarHeight,
        systemFonts: constants.systemFonts, isDevice: constants.isDevice });
    const l10n = NativeModules.Localization;
    report("locale", { locales: l10n.locales, languageCode: l10n.languageCode,
        regionCode: l10n.regionCode, timezone: l10n.timezone });

    const awake = NativeModules.KeepAwake;
    const states = [await awake.isActive()];
    await awake.activate("game");
    await awake.activate("video");
    await awake.deactivate("game");
    states.push(await awake.isActive());
    await awake.deactivate("video");
    states.push(await awake.isActive());
    report("keep awake", states);

    report("safe area", [await NativeModules.SafeArea.getSafeAreaInsets(),
                         NativeModules.SafeArea.initialWindowMetrics.insets]);
    report("mail", [await NativeModules.MailComposer.isAvailable(),
                    await settle(NativeModules.MailComposer.composeAsync({}))]);
    report("status bar", await settle(NativeModules.StatusBar.setHidden(true)));
});
)JS");
    // An ofstream does not create folders, so Resources has to exist before the manifest is
    // written.
    std::filesystem::create_directories(app.file("Resources"));
    // The stream is a temporary, closed at the end of the statement, so the manifest is complete
    // on disk before the app starts.
    std::ofstream(app.file("Resources/app.json"))
        << R"({"name": "Box", "identifier": "box.game", "version": "3.2", "build": "45"})";
    auto environment = app.environment();
    // Started directly instead of through app.run, to add locale variables to the app's first
    // three environment entries. LC_ALL and LC_MESSAGES are emptied because they would take
    // precedence over LANG, and the machine running the test may have them set.
    const auto result = vivo::test::ChildProcess(std::string(VIVO_APP_DIR) + "/vivo-app",
                                                 {app.path(), "--", app.gamePath(), app.savePath()},
                                                 {environment[0],
                                                  environment[1],
                                                  environment[2],
                                                  {"LC_ALL", ""},
                                                  {"LC_MESSAGES", ""},
                                                  {"LANG", "pt_BR.UTF-8"},
                                                  {"LANGUAGE", "pt_BR:pt:en"},
                                                  {"TZ", ":America/Sao_Paulo"}})
                            .finish(2min);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The manifest's identifier, not its name, becomes the last part of both folders. JSON objects
    // compare by content, so the order of the fields does not matter.
    EXPECT_EQ(reported(result.out, "application"),
              (json{{"name", "Box"},
                    {"version", "3.2"},
                    {"build", "45"},
                    {"identifier", "box.game"},
                    {"platform", "linux"},
                    {"documentDirectory", app.dataHome() + "/box.game"},
                    {"cacheDirectory", app.cacheHome() + "/box.game"}}));
    EXPECT_EQ(reported(result.out, "constants"),
              json::parse(R"({"appName":"Box","appVersion":"3.2","platform":"linux",
                              "statusBarHeight":0,"systemFonts":[],"isDevice":true})"));
    // The LANGUAGE list keeps its order, with pt_BR written as pt-BR. Language and region come out
    // as pt and BR, and the time zone is reported without the leading colon that TZ allows.
    EXPECT_EQ(reported(result.out, "locale"),
              json::parse(R"({"locales":["pt-BR","pt","en"],"languageCode":"pt",
                              "regionCode":"BR","timezone":"America/Sao_Paulo"})"));
    // Activations are held per tag: after "game" is released "video" still keeps the screen awake,
    // and releasing that last tag ends it.
    EXPECT_EQ(reported(result.out, "keep awake"), json::parse("[false, true, false]"));
    const json zero = {{"top", 0}, {"right", 0}, {"bottom", 0}, {"left", 0}};
    // The insets asked for by call and those in the initial metrics have to agree; both are zero.
    EXPECT_EQ(reported(result.out, "safe area"), json::array({zero, zero}));
    const auto mail = reported(result.out, "mail");
    EXPECT_EQ(mail[0], false);
    // Composing must reject with a code of its own, so a script that did not ask isAvailable first
    // still gets a clear answer.
    EXPECT_EQ(mail[1]["code"], "E_UNAVAILABLE");
    EXPECT_EQ(mail[1]["message"], "mail is not available");
    const auto statusBar = reported(result.out, "status bar");
    EXPECT_EQ(statusBar["code"], "E_UNAVAILABLE");
    EXPECT_NE(statusBar["message"].get<std::string>().find("a desktop window has no status bar"),
              std::string::npos);
}

// The opener gets the link as its one argument, never through a shell; a
// scheme other than http, https or mailto never reaches it.
TEST_F(CoreFacilities, OpenUrlStartsTheOpenerOnlyForAllowedLinks) {
    const TestApp app(R"JS(
const linking = NativeModules.Linking;
run(async () => {
    report("can open", [await linking.canOpenURL("https://example.org"),
                        await linking.canOpenURL("mailto:a@example.org"),
                        await linking.canOpenURL("file:///etc/passwd"),
                        await linking.canOpenURL("javascript:alert(1)")]);
    report("refused", [await settle(linking.openURL("file:///etc/passwd")),
                       await settle(linking.openURL("-n http://x")),
                       await settle(linking.openURL("http://x\n--help")),
                       await settle(linking.openURL(7))].map((r) => r.code));
    report("browser refused", (await settle(NativeModules.WebBrowser.openBrowserAsync("mailto:a@b"))).code);
    report("opened", await linking.openURL("https://example.org/a b?x=$(touch /tmp/no)&y='1'"));
    report("browser", await NativeModules.WebBrowser.openBrowserAsync("http://example.org/page"));
});
)JS");
    // Each opener run writes its own record, whole, under a name of its own:
    // the two runs overlap, and appends to one file would interleave.
    const std::string records = app.file("opened");
    std::filesystem::create_directory(records);
    // The shell's process id, $$, gives each run its own file name. Writing to a .part file and
    // renaming it within the folder means a .txt file is whole as soon as it can be seen. printf
    // repeats its format for every argument, so a bar follows each one and a link split in two
    // would show two bars.
    const std::string opener = app.file("record-opener.sh");
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << records << "/$$.part\"\nmv \""
                          << records << "/$$.part\" \"" << records << "/$$.txt\"\n";
    // The app runs the script as a program, so it needs the execute permission, which a newly
    // written file does not have.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    auto environment = app.environment();
    // Points the app at the recording script, so no real browser or mail program is started by the
    // test.
    environment.emplace_back("VIVO_URL_OPENER", opener);
    const auto result =
        vivo::test::ChildProcess(std::string(VIVO_APP_DIR) + "/vivo-app",
                                 {app.path(), "--", app.gamePath(), app.savePath()}, environment)
            .finish(2min);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(reported(result.out, "can open"), json::parse("[true, true, false, false]"));
    // A link that starts like an option and one with a line break are refused as not allowed, just
    // like the file link. The number fails earlier, as an argument of the wrong type, hence the
    // different code.
    EXPECT_EQ(reported(result.out, "refused"),
              json::parse(R"(["E_NOT_ALLOWED","E_NOT_ALLOWED","E_NOT_ALLOWED","E_INVALID"])"));
    // The browser call is stricter than Linking: mailto, which canOpenURL accepts above, is
    // refused here.
    EXPECT_EQ(reported(result.out, "browser refused"), "E_NOT_ALLOWED");
    EXPECT_EQ(reported(result.out, "opened"), true);
    EXPECT_EQ(reported(result.out, "browser"), (json{{"type", "opened"}}));

    // Skips .part files, which may still be half written, and sorts the texts because neither the
    // order of the two opener runs nor that of the directory listing is fixed.
    const auto recorded = [&] {
        std::vector<std::string> texts;
        for (const auto& entry : std::filesystem::directory_iterator(records)) {
            if (entry.path().extension() == ".txt") {
                texts.push_back(readFile(entry.path()));
            }
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    // The opener processes may still be at work when the app has ended, so the records are waited
    // for rather than read once.
    ASSERT_TRUE(eventually([&] { return recorded().size() == 2; }));
    // "http:" sorts before "https:" because the colon comes before "s", although that link was
    // opened second. The single bar at the end of each shows one argument, and the unexpanded
    // $(...) shows that no shell read the link.
    EXPECT_EQ(recorded(),
              (std::vector<std::string>{"http://example.org/page|",
                                        "https://example.org/a b?x=$(touch /tmp/no)&y='1'|"}));
}

// An identifier that cannot name the app's own folders, or an app.json that
// cannot be read as a manifest at all, stops the launch with a message naming
// the field or the file, rather than letting the app use another app's
// folders (the default identifier's).
TEST_F(CoreFacilities, AnInvalidIdentifierOrABrokenManifestStopsTheLaunch) {
    // In the UTF-8 case an ordinary literal is used so that \xFF becomes that single byte, which
    // cannot occur in valid UTF-8; a raw literal would keep the backslash and letters.
    const struct {
        const char* name;
        std::string manifest;
        std::string message; // after "vivo-app: "; "@" stands for the file's path
    } cases[] = {
        {"identifier", R"({"name": "Box", "identifier": "../vivo"})", "the \"identifier\" in @"},
        {"not JSON", R"({"name": "Box", "identifier": "box",)", "@ is not JSON"},
        {"not UTF-8", "{\"name\": \"Bo\xFF\", \"identifier\": \"box\"}", "@ is not valid UTF-8"},
        {"not an object", R"(["box"])", "@ holds array, not an object of fields"},
    };
    for (const auto& c : cases) {
        const TestApp app(R"JS(
run(async () => report("started", true));
)JS");
        // Each case has an app of its own, so the folder checks at the end of the loop cannot see
        // what an earlier case left behind.
        std::filesystem::create_directories(app.file("Resources"));
        // Binary mode writes the invalid byte as it stands.
        std::ofstream(app.file("Resources/app.json"), std::ios::binary) << c.manifest;
        auto message = "vivo-app: " + c.message;
        // Every message in the table must contain an "@", since replace throws when find reports
        // no position. For the second case the result is "vivo-app: ", the manifest's full path
        // and " is not JSON".
        message.replace(message.find('@'), 1, app.file("Resources/app.json"));
        const auto result = app.run();
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.err.find(message), std::string::npos) << c.name << "\n" << result.err;
        // reported answers null when the output holds no such report, so this shows the script did
        // not get as far as its first line.
        EXPECT_EQ(reported(result.out, "started"), nullptr) << c.name << "\n" << result.err;
        // The default identifier's folder must not appear either: falling back to it would mix
        // this app's data with another's.
        EXPECT_FALSE(std::filesystem::exists(app.dataHome() + "/vivo")) << c.name;
    }
}

// `--url` gives the first launch its initial link; a second launch of the
// same app folder hands its link to the running app as a "url" event and
// ends at once with success.
TEST_F(CoreFacilities, SecondLaunchDeliversItsLinkToTheRunningApp) {
    const TestApp app(R"JS(
const linking = NativeModules.Linking;
run(async () => {
    report("initial", await linking.getInitialURL());
    const heard = [];
    new NativeEventEmitter(linking).addListener("url", (event) => heard.push(event.url));
    report("listening", true);
    await until(() => heard.length >= 2, "two links from later launches");
    report("heard", heard);
});
)JS");
    // Left running in the background, because the later launches need an app to hand their links
    // to. The script ends on its own once it has heard two of them.
    auto first = app.start({}, {"--url", "vivo-demo://start?level=1"});
    // The app listens for later launches before its script starts.
    ASSERT_TRUE(eventually([&] {
        const auto links = app.file("home/runtime/vivo-links");
        // The app may not have created the folder yet, and iterating over a missing directory
        // throws.
        if (!std::filesystem::is_directory(links)) {
            return false;
        }
        for (const auto& entry : std::filesystem::directory_iterator(links)) {
            if (entry.path().extension() == ".sock") {
                return true;
            }
        }
        return false;
    }));
    // A link the running app refuses does not start a second app beside it.
    const auto refused = app.run({}, {"--url", "https://example.org/" + std::string(70000, 'a')});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("did not take the link"), std::string::npos);
    // The app writes this text to its error output when it starts a script, so its absence shows
    // that the refused launch ended without running one.
    EXPECT_EQ(refused.err.find("[App] running module"), std::string::npos)
        << "a second app ran its script";
    // run waits for each launch to end before the next begins, so the links reach the running app
    // in this order, and the comparison below relies on it.
    for (const char* link : {"vivo-demo://save/3", "https://example.org/x y"}) {
        const auto second = app.run({}, {"--url", link});
        EXPECT_EQ(second.exitCode, 0) << second.err;
        // The script reports "initial" first, so null means this launch did not run it.
        EXPECT_EQ(reported(second.out, "initial"), nullptr) << "a second app ran its script";
    }
    const auto result = first->finish(2min);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The first launch's own link stays the initial one and is not repeated as an event; later
    // links do not replace it.
    EXPECT_EQ(reported(result.out, "initial"), "vivo-demo://start?level=1");
    EXPECT_EQ(reported(result.out, "heard"),
              json::parse(R"(["vivo-demo://save/3","https://example.org/x y"])"));

    // With no app running, the link is the new app's initial one.
    const TestApp alone(R"JS(
run(async () => report("initial", await NativeModules.Linking.getInitialURL()));
)JS");
    const auto launched = alone.run({}, {"--url", "mailto:x@example.org"});
    ASSERT_EQ(launched.exitCode, 0) << launched.err;
    EXPECT_EQ(reported(launched.out, "initial"), "mailto:x@example.org");
}

} // namespace
