// The demo app's save backup (examples/demo-app/SaveBackup.js) run for real:
// its script in the headless app, its saves written into a running game's
// save folder. Its sync is SaveSyncTest's.
#include "e2e/TestApp.h"
#include "support/Sha256Hex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using vivo::test::reported;
using vivo::test::sha256Hex;
using vivo::test::TempDir;
using vivo::test::TestApp;

// A test app's script that imports the demo's SaveBackup, a running game
// whose save folder lies in the app's documents (where the demo keeps saves),
// and `backup` hearing its save events as the demo wires it.
void bundleBackupApp(const TestApp& app, const std::string& body) {
    const TempDir source;
    source.write("app.json", "{}");
    source.write("index.js", std::string(vivo::test::kTestScriptPrelude) +
                                 "import { SaveBackup } from \"" VIVO_EXAMPLES_DIR
                                 "/demo-app/SaveBackup.js\";\n" +
                                 R"JS(
const fs = NativeModules.FileSystem;
const SAVE_FOLDER = fs.documentDirectory + "/saves/game";
const backedUp = [];
async function playWithBackup() {
    const backup = new SaveBackup({
        game: "game", device: "here", log: (line) => console.log(line),
    });
    new NativeEventEmitter(host).addListener("VivoZizEzererevSaveEvent", (save) => {
        backup.onSave(save).then((version) => backedUp.push(version),
                                 (error) => backedUp.push("failed: " + error.message));
    });
    await fs.makeDirectory(SAVE_FOLDER);
    await host.init({ gamePath: GAME, savePath: SAVE_FOLDER });
    await host.start();
    return backup;
}
// Writes a save as the game would and waits for its backup to settle.
async function save(base64) {
    const before = backedUp.length;
    await fs.writeBase64(SAVE_FOLDER + "/Save01.lsd", base64);
    await until(() => backedUp.length > before, "the backup of a save");
    return backedUp[backedUp.length - 1];
}
function brief(version) {
    return version && { id: version.id, size: version.size, sha256: version.sha256 };
}
)JS" + body);
    const auto bundled = app.bundle(source.path());
    ASSERT_EQ(bundled.exitCode, 0) << bundled.err;
}

// Bytes 00 01 02 and 03 04 05 as the script writes them.
const std::string kFirstSave("\x00\x01\x02", 3);
const std::string kSecondSave("\x03\x04\x05", 3);

TEST(SaveBackup, EachChangedSaveIsKeptAndAnIdenticalRewriteIsNot) {
    const TestApp app("");
    bundleBackupApp(app, R"JS(
run(async () => {
    const backup = await playWithBackup();
    report("first", brief(await save("AAEC")));
    report("second", brief(await save("AwQF")));
    report("identical rewrite", await save("AwQF"));
    report("versions", (await backup.versions("Save01.lsd")).map(brief));
    await host.stop();
});
)JS");
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const auto first = reported(result.out, "first");
    const auto second = reported(result.out, "second");
    EXPECT_EQ(first, (nlohmann::json{{"id", 1}, {"size", 3}, {"sha256", sha256Hex(kFirstSave)}}));
    EXPECT_EQ(second, (nlohmann::json{{"id", 2}, {"size", 3}, {"sha256", sha256Hex(kSecondSave)}}));
    EXPECT_TRUE(reported(result.out, "identical rewrite").is_null()) << result.err;
    EXPECT_EQ(reported(result.out, "versions"), (nlohmann::json{first, second}));
}

// Twelve versions of one slot: the oldest two are dropped with their files,
// a restore is refused while the game runs and puts the chosen version back
// once it has stopped, and the export holds exactly the kept versions.
TEST(SaveBackup, KeepsTheLastTenRestoresAChosenVersionAndExportsThem) {
    const TestApp app("");
    bundleBackupApp(app, R"JS(
run(async () => {
    const backup = await playWithBackup();
    const contents = [];
    for (let index = 1; index <= 12; ++index) {
        contents.push(btoaOfText("save number " + index));
        await save(contents[index - 1]);
    }
    const versions = await backup.versions("Save01.lsd");
    report("kept ids", versions.map((version) => version.id));
    report("dropped file exists", (await fs.getInfo(backup.folder + "/Save01.lsd/1.lsd")).exists);
    report("restore while running", await settle(backup.restore("Save01.lsd", SAVE_FOLDER, 5)));
    await host.stop();
    report("restore unknown", await settle(backup.restore("Save01.lsd", SAVE_FOLDER, 1)));
    await backup.restore("Save01.lsd", SAVE_FOLDER, 5);
    report("restored is version 5", (await fs.readBase64(SAVE_FOLDER + "/Save01.lsd")) === contents[4]);
    const zipPath = fs.cacheDirectory + "/backups.zip";
    await backup.exportTo(zipPath);
    const unpacked = await NativeModules.ZipArchive.unzip(zipPath, fs.cacheDirectory + "/unpacked");
    report("exported", unpacked.filter((name) => name.endsWith(".lsd")).sort());
});
function btoaOfText(text) {
    const table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    let out = "";
    for (let at = 0; at < text.length; at += 3) {
        const chunk = (text.charCodeAt(at) << 16) | ((text.charCodeAt(at + 1) || 0) << 8) | (text.charCodeAt(at + 2) || 0);
        const left = text.length - at;
        out += table[(chunk >> 18) & 63] + table[(chunk >> 12) & 63] +
               (left > 1 ? table[(chunk >> 6) & 63] : "=") + (left > 2 ? table[chunk & 63] : "=");
    }
    return out;
}
)JS");
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(reported(result.out, "kept ids"), (nlohmann::json{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(reported(result.out, "dropped file exists"), false);
    const auto whileRunning = reported(result.out, "restore while running");
    EXPECT_EQ(whileRunning["ok"], false);
    EXPECT_EQ(whileRunning["message"], "stop the game before restoring a save");
    EXPECT_EQ(reported(result.out, "restore unknown")["message"],
              "no backup of Save01.lsd version 1");
    EXPECT_EQ(reported(result.out, "restored is version 5"), true);
    nlohmann::json kept = nlohmann::json::array();
    for (int id = 3; id <= 12; ++id) {
        kept.push_back("Save01.lsd/" + std::to_string(id) + ".lsd");
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(reported(result.out, "exported"), kept);
}

// A hostile game's huge save file is not read for a backup: the backup
// refuses it from its size, keeps no version, and makes no folder for it.
TEST(SaveBackup, ASaveLargerThanTheBoundIsNotReadNorKept) {
    const TestApp app("");
    bundleBackupApp(app, R"JS(
run(async () => {
    const backup = new SaveBackup({ game: "game", log: (line) => console.log(line) });
    report("huge", await settle(backup.backUp("Save02.lsd", SAVE_FOLDER + "/Save02.lsd")));
    report("versions", await backup.versions("Save02.lsd"));
    report("backup folder", (await fs.getInfo(backup.folder)).exists);
});
)JS");
    const auto saves = app.dataHome() + "/vivo/saves/game";
    std::filesystem::create_directories(saves);
    std::ofstream(saves + "/Save02.lsd").close();
    // Sparse: the size without the disk space.
    std::filesystem::resize_file(saves + "/Save02.lsd", (16u << 20) + 1);
    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto huge = reported(result.out, "huge");
    EXPECT_EQ(huge["ok"], false) << result.err;
    EXPECT_EQ(huge["message"], "Save02.lsd is larger than 16777216 bytes: not backed up");
    EXPECT_EQ(reported(result.out, "versions"), nlohmann::json::array());
    EXPECT_EQ(reported(result.out, "backup folder"), false);
}

} // namespace
