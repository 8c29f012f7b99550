// File-system access, its older form and zip archives, through real
// JavaScript in the headless app.
#include "TestApp.h"
#include "support/HttpTestServer.h"
#include "support/ScopedEnvironment.h"
#include "support/ZipFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

using nlohmann::json;
using vivo::test::reported;
using vivo::test::ScopedEnvironment;
using vivo::test::TestApp;

// Holds just the SDL settings. Tests build their own TestApp, because they place files in its
// folders before the run or inspect them afterwards.
class FileSystemApp : public testing::Test {
  protected:
    ScopedEnvironment video{"SDL_VIDEODRIVER", "offscreen"};
    ScopedEnvironment audio{"SDL_AUDIODRIVER", "dummy"};
};

json rejection(const std::string& code) {
    return json{{"ok", false}, {"code", code}};
}

// Only whether it settled and its code: messages may say more.
json outcome(const json& settled) {
    // A success loses its value: {"ok": true, "value": [...]} becomes {"ok": true}. settled has to
    // hold ok, and code when ok is not true, since operator[] on a const json has no fallback for
    // a missing key.
    return settled["ok"] == true ? json{{"ok", true}}
                                 : json{{"ok", false}, {"code", settled["code"]}};
}

TEST_F(FileSystemApp, CurrentFormReadsWritesAndStaysInsideTheAppsFolders) {
    // The steps build on each other: the copy needs a/b, and the move takes a with its contents to
    // c before the listing. attempt stores a rejection as data, so one refused call does not end
    // the script. The two listings of GAME differ only in the host.init between them, which is
    // what opens the game folder for reading.
    const TestApp app(R"JS(
const files = NativeModules.FileSystem;
run(async () => {
    const docs = files.documentDirectory;
    report("folders", [docs, files.cacheDirectory, files.resourceDirectory]);
    await files.writeText(docs + "/note.txt", "hello, caf\u00e9");
    report("text", await files.readText(docs + "/note.txt"));
    await files.writeBase64(docs + "/bytes.bin", "AAH/gA==");
    report("base64", await files.readBase64("file://" + docs + "/bytes%2Ebin"));
    const info = await files.getInfo(docs + "/bytes.bin");
    report("info", [info.exists, info.isDirectory, info.size, info.modificationTime > 0]);
    report("missing info", await files.getInfo(docs + "/absent.txt"));
    await files.makeDirectory(docs + "/a/b");
    await files.copy(docs + "/note.txt", docs + "/a/b/note.txt");
    await files.move(docs + "/a", docs + "/c");
    report("list", await files.list(docs));
    report("deleted", [await files.delete(docs + "/c"), await files.delete(docs + "/c")]);

    const outcomes = {};
    const attempt = async (name, promise) => { outcomes[name] = await settle(promise); };
    await attempt("missing", files.readText(docs + "/absent.txt"));
    await attempt("dot-dot", files.readText(docs + "/../escape.txt"));
    await attempt("url dot-dot", files.writeText("file://" + docs + "/%2e%2e/escape.txt", "x"));
    await attempt("system file", files.readText("/etc/hostname"));
    await attempt("resource read", files.readText(files.resourceDirectory + "/main.jsbundle"));
    await attempt("resource write", files.writeText(files.resourceDirectory + "/main.jsbundle", ""));
    await attempt("game before init", files.list(GAME));
    await host.init({ gamePath: GAME, savePath: SAVES });
    await attempt("game after init", files.list(GAME));
    await attempt("save folder after init", files.list(SAVES));
    await attempt("game write", files.writeText(GAME + "/RPG_RT.ini", "x"));
    await attempt("relative", files.readText("note.txt"));
    await attempt("not a text", files.readText(42));
    await attempt("bad base64", files.writeBase64(docs + "/bad.bin", "@@@"));
    report("outcomes", outcomes);
});
)JS");
    // An output stream does not create folders, so the data folder has to exist first. escape.txt
    // lies beside the app's vivo folder, exactly where docs + "/../escape.txt" leads; because it
    // exists, a refusal cannot be put down to a missing file.
    std::filesystem::create_directories(app.dataHome());
    std::ofstream(app.dataHome() + "/escape.txt") << "outside";
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::string docs = app.dataHome() + "/vivo";
    EXPECT_EQ(reported(result.out, "folders"),
              (json{docs, app.cacheHome() + "/vivo", app.path() + "/Resources"}));
    // The script just asks for the cache path and writes nothing there, so the app must have made
    // the folder itself.
    EXPECT_TRUE(std::filesystem::is_directory(app.cacheHome() + "/vivo"));
    EXPECT_EQ(reported(result.out, "text"), "hello, caf\u00e9");
    // Written by path and read back through a file URL, where %2E has to be decoded to the dot of
    // the same name.
    EXPECT_EQ(reported(result.out, "base64"), "AAH/gA==");
    // Eight base64 characters, two of them padding, hold 8 / 4 * 3 - 2 = 4 bytes.
    EXPECT_EQ(reported(result.out, "info"), (json{true, false, 4, true}));
    // An absent file is an answer, not a rejection. The comparison covers the whole object, so
    // size and modificationTime must be left out.
    EXPECT_EQ(reported(result.out, "missing info"),
              (json{{"exists", false},
                    {"isDirectory", false},
                    {"uri", "file://" + docs + "/absent.txt"}}));
    // c is the moved a; note.txt remains because copying keeps its source.
    EXPECT_EQ(reported(result.out, "list"), (json{"bytes.bin", "c", "note.txt"}));
    // c still holds b/note.txt, so delete has to remove a folder with its contents. The second
    // call answers false instead of rejecting.
    EXPECT_EQ(reported(result.out, "deleted"), (json{true, false}));

    // E_NOT_FOUND is for a path inside an allowed folder, E_NOT_ALLOWED for one outside or not
    // writable, and E_INVALID for an argument that is no usable path or data. So %2e%2e must be
    // decoded before the folder check, and note.txt is not resolved against a working folder.
    const std::map<std::string, json> expected = {
        {"missing", rejection("E_NOT_FOUND")},
        {"dot-dot", rejection("E_NOT_ALLOWED")},
        {"url dot-dot", rejection("E_NOT_ALLOWED")},
        {"system file", rejection("E_NOT_ALLOWED")},
        {"resource read", json{{"ok", true}}},
        {"resource write", rejection("E_NOT_ALLOWED")},
        {"game before init", rejection("E_NOT_ALLOWED")},
        {"game after init", json{{"ok", true}}},
        {"save folder after init", json{{"ok", true}}},
        {"game write", rejection("E_NOT_ALLOWED")},
        {"relative", rejection("E_INVALID")},
        {"not a text", rejection("E_INVALID")},
        {"bad base64", rejection("E_INVALID")},
    };
    const auto outcomes = reported(result.out, "outcomes");
    for (const auto& [name, want] : expected) {
        EXPECT_EQ(outcome(outcomes[name]), want) << name << ": " << outcomes[name].dump();
    }
    // Here the value that outcome drops is checked too: names in byte order, with capitals before
    // rtp.
    EXPECT_EQ(outcomes["game after init"]["value"],
              (json{"RPG_RT.ini", "RPG_RT.ldb", "RPG_RT.lmt", "rtp"}));
    // The url dot-dot attempt tried to write x here; the old content shows that it did not get
    // through. The empty braces make a default iterator, which marks the end of the stream.
    std::ifstream escape(app.dataHome() + "/escape.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(escape), {}), "outside");
}

TEST_F(FileSystemApp, LegacyFormAndZipArchivesWorkOnTheSameFilesAndSurviveARestart) {
    // One script serves both runs: with again as its first own argument it just checks what the
    // first run left and returns. The older form's folders end in a slash, so names are appended
    // directly, while the current form's need one added. host.init has to come before the last
    // loop, because the archives there lie in the game folder.
    const TestApp app(R"JS(
const legacy = NativeModules.FileSystemLegacy;
const files = NativeModules.FileSystem;
const zip = NativeModules.ZipArchive;
run(async () => {
    const docs = legacy.documentDirectory;
    if (NativeModules.AppProcess.argv[2] === "again") {
        report("kept", await legacy.readAsStringAsync(docs + "saves/slot1.txt", {}));
        report("kept listing", await files.list(files.documentDirectory));
        report("game after restart", (await settle(files.list(GAME))).code);
        return;
    }
    report("folders", [docs, legacy.cacheDirectory]);
    await legacy.makeDirectoryAsync(docs + "saves/deep", { intermediates: true });
    await legacy.writeAsStringAsync(docs + "saves/slot1.txt", "slot one", { encoding: "utf8" });
    await legacy.writeAsStringAsync(docs + "saves/deep/raw.bin", "/wCA", { encoding: "base64" });
    report("utf8", await legacy.readAsStringAsync(docs + "saves/slot1.txt"));
    report("base64", await legacy.readAsStringAsync(docs + "saves/deep/raw.bin", { encoding: "base64" }));
    await legacy.copyAsync({ from: docs + "saves", to: docs + "copied" });
    await legacy.moveAsync({ from: docs + "copied", to: legacy.cacheDirectory + "moved" });
    report("moved", await legacy.readDirectoryAsync(legacy.cacheDirectory + "moved"));
    report("info", (await legacy.getInfoAsync(legacy.cacheDirectory + "moved")).isDirectory);
    await legacy.deleteAsync(legacy.cacheDirectory + "moved");
    report("delete missing", (await settle(legacy.deleteAsync(legacy.cacheDirectory + "moved"))).code);
    report("delete idempotent", await legacy.deleteAsync(legacy.cacheDirectory + "moved", { idempotent: true }));
    report("no parent", (await settle(legacy.makeDirectoryAsync(docs + "x/y", {}))).code);
    report("escape", (await settle(legacy.readAsStringAsync("file:///etc/hostname", {}))).code);
    report("encoding", (await settle(legacy.readAsStringAsync(docs + "saves/slot1.txt", { encoding: "latin1" }))).code);

    const archive = files.cacheDirectory + "/saves.zip";
    report("zip", (await zip.zip(files.documentDirectory + "/saves", archive)) === archive);
    report("unzip", await zip.unzip(archive, files.documentDirectory + "/restored"));
    report("restored", await files.readText(files.documentDirectory + "/restored/slot1.txt"));
    report("missing zip", (await settle(zip.unzip(archive + ".absent", files.documentDirectory + "/x"))).code);
    report("zip out of bounds", (await settle(zip.zip(files.documentDirectory, "/tmp/out.zip"))).code);
    await host.init({ gamePath: GAME, savePath: SAVES });
    for (const name of ["dot-dot", "absolute"]) {
        const settled = await settle(zip.unzip(GAME + "/" + name + ".zip", files.documentDirectory + "/" + name));
        report("unsafe " + name, settled.code);
    }
});
)JS");
    // The harmless entry comes first. Unpacking that checked names one by one while writing would
    // leave ok.txt behind, which the checks below rule out, so the whole archive has to be judged
    // before anything is written.
    vivo::test::writeZipFile(app.gamePath() + "/dot-dot.zip",
                             {{"ok.txt", "ok"}, {"../evil", "evil"}});
    vivo::test::writeZipFile(app.gamePath() + "/absolute.zip",
                             {{"ok.txt", "ok"}, {app.file("evil"), "evil"}});
    const auto first = app.run();
    ASSERT_EQ(first.exitCode, 0) << first.err;

    const std::string docs = app.dataHome() + "/vivo";
    EXPECT_EQ(reported(first.out, "folders"),
              (json{"file://" + docs + "/", "file://" + app.cacheHome() + "/vivo/"}));
    EXPECT_EQ(reported(first.out, "utf8"), "slot one");
    EXPECT_EQ(reported(first.out, "base64"), "/wCA");
    EXPECT_EQ(reported(first.out, "moved"), (json{"deep", "slot1.txt"}));
    EXPECT_EQ(reported(first.out, "info"), true);
    // moved was deleted just before, so deleting it again fails unless idempotent is set; then the
    // call gives null.
    EXPECT_EQ(reported(first.out, "delete missing"), "E_NOT_FOUND");
    EXPECT_EQ(reported(first.out, "delete idempotent"), nullptr);
    EXPECT_EQ(reported(first.out, "no parent"), "E_NOT_FOUND");
    EXPECT_EQ(reported(first.out, "escape"), "E_NOT_ALLOWED");
    EXPECT_EQ(reported(first.out, "encoding"), "E_INVALID");
    EXPECT_EQ(reported(first.out, "zip"), true);
    EXPECT_EQ(reported(first.out, "unzip"), (json{"deep/", "deep/raw.bin", "slot1.txt"}));
    EXPECT_EQ(reported(first.out, "restored"), "slot one");
    EXPECT_EQ(reported(first.out, "missing zip"), "E_NOT_FOUND");
    EXPECT_EQ(reported(first.out, "zip out of bounds"), "E_NOT_ALLOWED");
    for (const char* name : {"dot-dot", "absolute"}) {
        EXPECT_EQ(reported(first.out, std::string("unsafe ") + name), "E_ZIP_UNSAFE") << name;
        EXPECT_FALSE(std::filesystem::exists(docs + "/" + name + "/ok.txt")) << name;
    }
    // This is where ../evil leads from the target folder docs/dot-dot; the next line looks at the
    // absolute entry's own path.
    EXPECT_FALSE(std::filesystem::exists(docs + "/evil"));
    EXPECT_FALSE(std::filesystem::exists(app.file("evil")));

    const auto again = app.run({"again"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(reported(again.out, "kept"), "slot one");
    // copied was moved away and deleted, and the refused or failed unzips must not have left x,
    // dot-dot or absolute behind, not even as empty folders.
    EXPECT_EQ(reported(again.out, "kept listing"), (json{"restored", "saves"}));
    // Access to the game folder lasts for one run: this one does not call host.init.
    EXPECT_EQ(reported(again.out, "game after restart"), "E_NOT_ALLOWED");
}

} // namespace

namespace {

// A download lands whole or not at all: a refused or failed one leaves the
// file that was there, and the target obeys the same folder rules as a write.
TEST_F(FileSystemApp, DownloadReplacesTheTargetOnlyWithACompleteSuccessfulBody) {
    vivo::test::HttpTestServer server;
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(vivo::test::HttpTestServer::refusedPort());
    // The first maxSize equals the body's 70000 bytes, so the cap is inclusive. The target is then
    // overwritten with kept, so that a failed download that touched it would show. The eight
    // characters cut from the base64 text stand for the first six bytes.
    const TestApp app(R"JS(
const files = NativeModules.FileSystem;
const [, , BASE, REFUSED] = NativeModules.AppProcess.argv;
run(async () => {
    const target = files.documentDirectory + "/download.bin";
    const answer = await files.download(BASE + "/bytes/70000", target,
                                        { headers: { "X-Test": "1" }, maxSize: 70000 });
    report("answer", [answer.status, answer.size, answer.headers["content-type"]]);
    const info = await files.getInfo(target);
    const bytes = await files.readBase64(target);
    report("file", [info.size, bytes.slice(0, 8)]);
    await files.writeText(target, "kept");
    const outcomes = {};
    const attempt = async (name, promise) => { outcomes[name] = await settle(promise); };
    await attempt("status 500", files.download(BASE + "/status/500", target));
    await attempt("refused", files.download(REFUSED + "/bytes/10", target));
    await attempt("outside", files.download(BASE + "/bytes/10", "/tmp/escape.bin"));
    await attempt("not http", files.download("file:///etc/hostname", target));
    await attempt("over its cap", files.download(BASE + "/bytes/70000", target, { maxSize: 69999 }));
    await attempt("too slow", files.download(BASE + "/slow/10000", target, { timeout: 50 }));
    await attempt("bad cap", files.download(BASE + "/bytes/10", target, { maxSize: "big" }));
    report("outcomes", outcomes);
    report("after failures", [await files.readText(target), (await files.list(files.documentDirectory))]);
});
)JS");
    const auto result = app.run({server.baseUrl(), refused});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(reported(result.out, "answer"), (json{200, 70000, "application/octet-stream"}));
    // Bytes 00 01 02 03 04 05 start the body.
    EXPECT_EQ(reported(result.out, "file"), (json{70000, "AAECAwQF"}));
    const auto outcomes = reported(result.out, "outcomes");
    // Unlike fetch, download treats an error status as a failure, because the error's body would
    // otherwise replace the file.
    EXPECT_EQ(outcome(outcomes["status 500"]), rejection("E_HTTP"));
    EXPECT_EQ(outcome(outcomes["refused"]), rejection("E_NETWORK"));
    // Target and source are judged separately: here the target lies outside the app's folders, in
    // the next case the source is not an HTTP address.
    EXPECT_EQ(outcome(outcomes["outside"]), rejection("E_NOT_ALLOWED"));
    EXPECT_EQ(outcome(outcomes["not http"]), rejection("E_NOT_ALLOWED"));
    EXPECT_EQ(outcome(outcomes["over its cap"]), rejection("E_TOO_LARGE"));
    EXPECT_EQ(outcome(outcomes["too slow"]), rejection("E_TIMEOUT"));
    EXPECT_EQ(outcome(outcomes["bad cap"]), rejection("E_INVALID"));
    // The old file is intact and no partial file is left beside it.
    EXPECT_EQ(reported(result.out, "after failures"), (json{"kept", json{"download.bin"}}));
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape.bin"));
}

// A hostile game folder holds a FIFO no one writes to: reading it answers at
// once, the module goes on answering, and the app still ends when asked.
TEST_F(FileSystemApp, AFifoInAGameFolderNeitherFreezesTheModuleNorTheEnd) {
    // Opening a FIFO for reading normally blocks until a writer appears. The four calls are
    // different ways to read the same file, and the write and read after them show that later
    // calls still get through.
    const TestApp app(R"JS(
const files = NativeModules.FileSystem;
run(async () => {
    await host.init({ gamePath: GAME, savePath: SAVES });
    const docs = files.documentDirectory;
    report("outcomes", {
        readText: await settle(files.readText(GAME + "/Save01.lsd")),
        readBase64: await settle(files.readBase64(GAME + "/Save01.lsd")),
        legacy: await settle(NativeModules.FileSystemLegacy.readAsStringAsync(GAME + "/Save01.lsd", {})),
        copy: await settle(files.copy(GAME + "/Save01.lsd", docs + "/copy.lsd")),
    });
    await files.writeText(docs + "/after.txt", "still answering");
    report("after", await files.readText(docs + "/after.txt"));
});
)JS");
    // The pipe has to exist before the app starts. Mode 0600 lets the owner read it, so the
    // refusal must come from the kind of file and not from its permissions.
    ASSERT_EQ(::mkfifo((app.gamePath() + "/Save01.lsd").c_str(), 0600), 0);
    const auto result = app.run();
    ASSERT_FALSE(result.timedOut) << result.err;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto outcomes = reported(result.out, "outcomes");
    for (const char* call : {"readText", "readBase64", "legacy", "copy"}) {
        EXPECT_EQ(outcome(outcomes[call]), rejection("E_INVALID")) << call;
    }
    EXPECT_EQ(reported(result.out, "after"), "still answering");
}

} // namespace

namespace {

// Every way a script makes a file works for every name a folder can hold:
// the file written beside the target first must fit too.
TEST_F(FileSystemApp, EveryNameAFolderCanHoldIsWrittenCopiedDownloadedCapturedAndZipped) {
    vivo::test::HttpTestServer server;
    // Common file systems limit a name to 255 bytes, not characters: 127 letters of two bytes plus
    // x make 127 * 2 + 1 = 255 bytes in 128 characters. Near that limit even a short ending added
    // to the name would not fit: 250 plus 6 is 256. write puts its file in the folder itself, next
    // to the other steps' subfolders, so the filter takes those out of the listing.
    const TestApp app(R"JS(
const files = NativeModules.FileSystem;
const zips = NativeModules.ZipArchive;
const [, , BASE] = NativeModules.AppProcess.argv;
const names = {
    "1": "n", "245": "n".repeat(245), "246": "n".repeat(246), "250": "n".repeat(250),
    "255": "n".repeat(255), "255 in two-byte letters": "\u00e9".repeat(127) + "x",
    "256": "n".repeat(256),
};
run(async () => {
    const docs = files.documentDirectory;
    await files.writeText(docs + "/source.txt", "copied");
    const outcomes = {};
    const left = {};
    for (const [length, name] of Object.entries(names)) {
        const folder = docs + "/" + length.replace(/ /g, "-");
        await files.makeDirectory(folder + "/packed", { intermediates: true });
        await files.writeText(folder + "/packed/inside.txt", "packed");
        const steps = {
            write: () => files.writeText(folder + "/" + name + "", "written"),
            copy: () => files.makeDirectory(folder + "/copy").then(
                () => files.copy(docs + "/source.txt", folder + "/copy/" + name)),
            download: () => files.makeDirectory(folder + "/download").then(
                () => files.download(BASE + "/bytes/100", folder + "/download/" + name)),
            capture: () => files.makeDirectory(folder + "/capture").then(
                () => NativeModules.AppWindow.capture(folder + "/capture/" + name)),
            zip: () => files.makeDirectory(folder + "/zip").then(
                () => zips.zip(folder + "/packed", folder + "/zip/" + name)),
        };
        outcomes[length] = {};
        for (const [step, call] of Object.entries(steps)) {
            const settled = await settle(call());
            outcomes[length][step] = settled.ok ? "ok" : settled.code;
        }
        left[length] = {};
        for (const step of Object.keys(steps)) {
            const folderOfStep = step === "write" ? folder : folder + "/" + step;
            left[length][step] = (await files.list(folderOfStep))
                .filter((item) => !["packed", "copy", "download", "capture", "zip"].includes(item))
                .map((item) => item === name ? "the name" : item);
        }
    }
    report("outcomes", outcomes);
    report("left", left);
});
)JS");
    const auto result = app.run({server.baseUrl()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto outcomes = reported(result.out, "outcomes");
    const auto left = reported(result.out, "left");
    for (const auto& [length, steps] : outcomes.items()) {
        // The label is compared as text, since one of the labels carries words as well as a
        // number.
        const bool fits = length != "256";
        for (const auto& [step, answer] : steps.items()) {
            EXPECT_EQ(answer, fits ? "ok" : "E_NOT_ALLOWED") << step << " of a name of " << length;
            // A success leaves just the target and a refusal an empty folder, so a leftover
            // working file would show under its own name. json{"the name"} is an array of one
            // element.
            EXPECT_EQ(left[length][step], fits ? json{"the name"} : json::array())
                << step << " of a name of " << length;
        }
    }
}

} // namespace
