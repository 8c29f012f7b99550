// The demo app's save sync (examples/demo-app/SaveSync.js) between devices:
// each device is an app folder of its own with the demo app, the demo core,
// its own data and its own copy of the demo game, and all of them sync with
// one real WebDAV server (Debian's Apache with mod_dav_fs) on 127.0.0.1.
#include "e2e/TestApp.h"
#include "support/ApacheDavServer.h"
#include "support/HttpTestServer.h"
#include "support/Sha256Hex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using vivo::test::ApacheDavServer;
using vivo::test::ChildProcess;
using vivo::test::ChildResult;
using vivo::test::sha256Hex;

constexpr const char* kUser = "player";
constexpr const char* kPassword = "correct horse 7";
constexpr auto kRunLimit = std::chrono::minutes(2);

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written beside and renamed into place, as a game that saves safely does.
void writeWhole(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path + ".writing", std::ios::binary) << bytes;
    fs::rename(path + ".writing", path);
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// One device: the demo app as the build bundles it, the demo game in its
// document folder, and the sync settings in its environment.
class Device {
  public:
    Device(std::string name, std::string url, std::string password = kPassword)
        : name_(std::move(name)), url_(std::move(url)), password_(std::move(password)) {
        const auto bundled = app_.bundle(VIVO_EXAMPLES_DIR "/demo-app");
        if (bundled.exitCode != 0) {
            throw std::runtime_error("vivo-bundle failed: " + bundled.err);
        }
        fs::create_directories(gameFolder());
        fs::copy(VIVO_EXAMPLES_DIR "/demo-game", gameFolder(), fs::copy_options::recursive);
    }

    std::string gameFolder() const { return app_.dataHome() + "/vivo/games/demo-game"; }
    std::string slot(const std::string& name) const { return gameFolder() + "/" + name; }
    std::string storeFile() const { return app_.dataHome() + "/vivo/key-value-store.sqlite3"; }
    void usePassword(std::string password) { password_ = std::move(password); }

    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments) const {
        auto environment = app_.environment();
        environment.insert(environment.end(), {{"VIVO_SAVE_SYNC_URL", url_},
                                               {"VIVO_SAVE_SYNC_USER", kUser},
                                               {"VIVO_SAVE_SYNC_PASSWORD", password_},
                                               {"VIVO_SAVE_SYNC_DEVICE", name_}});
        std::vector<std::string> all = {app_.path(), "--"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(std::string(VIVO_APP_DIR) + "/vivo-app", all,
                                              environment);
    }
    // A launch whose game starts and stops at once: the sync before play and
    // nothing else.
    ChildResult play() const { return launch({"--seconds", "0"})->finish(kRunLimit); }
    std::string listBackups() const { return launch({"--list-backups"})->finish(kRunLimit).out; }

  private:
    std::string name_;
    std::string url_;
    std::string password_;
    vivo::test::TestApp app_{""};
};

// What the server holds for the demo game: every version file is whole
// (its bytes hash to its name) and every head the manifest names is there.
struct ServerView {
    nlohmann::json manifest;
    std::set<std::string> versions; // "<slot>/<sha256>"
};

ServerView viewOf(const ApacheDavServer& server) {
    ServerView view;
    const auto game = server.folder() + "/demo-game";
    if (fs::exists(game + "/manifest.json")) {
        view.manifest = nlohmann::json::parse(contentsOf(game + "/manifest.json"));
    }
    for (const auto& slot : fs::directory_iterator(game)) {
        if (!slot.is_directory()) {
            continue;
        }
        for (const auto& file : fs::directory_iterator(slot.path())) {
            const auto name = file.path().filename().string();
            if (name.size() == 68 && name.ends_with(".lsd")) {
                EXPECT_EQ(sha256Hex(contentsOf(file.path())) + ".lsd", name) << "a partial version";
                view.versions.insert(slot.path().filename().string() + "/" + name.substr(0, 64));
            }
        }
    }
    if (view.manifest.is_object()) {
        for (const auto& [slot, record] : view.manifest["slots"].items()) {
            for (const auto& head : record["heads"]) {
                EXPECT_TRUE(view.versions.contains(slot + "/" + head["sha256"].get<std::string>()))
                    << "the manifest names a version the server does not hold: " << head;
            }
        }
    }
    return view;
}

std::vector<std::string> logLines(const ApacheDavServer& server) {
    std::vector<std::string> lines;
    std::istringstream in(contentsOf(server.accessLogPath()));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

#define REQUIRE_APACHE()                                                                           \
    if (!ApacheDavServer::installed()) {                                                           \
        GTEST_SKIP() << "apache2 (with mod_dav_fs) and htpasswd are not installed: "               \
                        "scripts/install-test-deps.sh installs them";                              \
    }

// A saves during play; B's first launch finds the save in its game folder
// before its game starts, and its host does not report it as a new save.
// A later launch of B with nothing to do costs one request.
TEST(SaveSync, ASaveMadeOnOneDeviceIsInTheOtherDevicesGameFolderBeforeItsGameStarts) {
    REQUIRE_APACHE();
    ApacheDavServer server(kUser, kPassword);
    const Device a("A", server.url());
    const Device b("B", server.url());

    auto playing = a.launch({"--seconds", "600"});
    ASSERT_TRUE(playing->waitForErrorOutput(
        [](const std::string& err) {
            return err.find("save-watcher started") != std::string::npos;
        },
        kRunLimit));
    writeWhole(a.slot("Save01.lsd"), "saved on A");
    ASSERT_TRUE(playing->waitForOutput(
        [](const std::string& out) {
            return out.find("sync: sent Save01.lsd") != std::string::npos;
        },
        kRunLimit));
    playing->signal(SIGTERM);
    const auto aRun = playing->finish(kRunLimit);
    EXPECT_NE(aRun.out.find("save "), std::string::npos) << aRun.out;

    const auto bRun = b.play();
    ASSERT_EQ(bRun.exitCode, 0) << bRun.err;
    EXPECT_EQ(contentsOf(b.slot("Save01.lsd")), "saved on A");
    const auto putInPlace = bRun.out.find("sync: Save01.lsd from A put in place");
    ASSERT_NE(putInPlace, std::string::npos) << bRun.out;
    EXPECT_LT(putInPlace, bRun.out.find("playing ")) << bRun.out;
    EXPECT_EQ(bRun.out.find("slot Save01.lsd"), std::string::npos) << "reported as a save:\n"
                                                                   << bRun.out;
    const auto view = viewOf(server);
    EXPECT_EQ(view.manifest["slots"]["Save01.lsd"]["heads"].size(), 1u);
    EXPECT_TRUE(view.versions.contains("Save01.lsd/" + sha256Hex("saved on A")));

    // Nothing to do: the manifest unchanged since B read it.
    const auto before = logLines(server).size();
    ASSERT_EQ(b.play().exitCode, 0);
    const auto lines = logLines(server);
    const std::vector<std::string> idle(lines.begin() + static_cast<long>(before), lines.end());
    ASSERT_EQ(idle.size(), 1u) << ::testing::PrintToString(idle);
    EXPECT_EQ(idle[0].rfind("GET /saves/demo-game/manifest.json 304 ", 0), 0u) << idle[0];
    std::cout << "a launch with nothing to do: " << idle[0]
              << " (method, path, status, bytes in, bytes out)\n";
}

// A and B save the same slot while the server cannot be reached, then sync
// one after the other: each keeps its own save in the slot, the other's
// version is a conflict version in its backups, the server keeps both, and
// a restore puts the other one into the slot.
TEST(SaveSync, TheSameSlotSavedOnTwoDevicesOfflineIsAConflictBothKeep) {
    REQUIRE_APACHE();
    ApacheDavServer server(kUser, kPassword);
    const Device a("A", server.url());
    const Device b("B", server.url());
    ASSERT_EQ(a.play().exitCode, 0);
    ASSERT_EQ(b.play().exitCode, 0);
    server.stop();
    writeWhole(a.slot("Save01.lsd"), "offline on A");
    writeWhole(b.slot("Save01.lsd"), "offline on B");
    const auto offline = a.play();
    EXPECT_NE(offline.out.find("sync: stopped"), std::string::npos) << offline.out;
    server.start();

    for (const auto* device : {&a, &b, &a}) {
        const auto run = device->play();
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    EXPECT_EQ(contentsOf(a.slot("Save01.lsd")), "offline on A");
    EXPECT_EQ(contentsOf(b.slot("Save01.lsd")), "offline on B");
    const auto view = viewOf(server);
    EXPECT_EQ(view.manifest["slots"]["Save01.lsd"]["heads"].size(), 2u) << view.manifest;
    EXPECT_TRUE(view.versions.contains("Save01.lsd/" + sha256Hex("offline on A")));
    EXPECT_TRUE(view.versions.contains("Save01.lsd/" + sha256Hex("offline on B")));

    // The other device's version as B lists it; a copy, as the listing it
    // was found in ends with each round.
    std::string otherVersionOnB;
    const std::regex conflict(
        R"(conflict in Save01\.lsd: Save01\.lsd:(\d+) \(saved \S+ on (\w)\) stays in the slot; )"
        R"(Save01\.lsd:(\d+) \(saved \S+ on (\w)\) is kept beside it)");
    for (const auto& [device, own, other] : {std::tuple{&a, "A", "B"}, std::tuple{&b, "B", "A"}}) {
        const auto listed = device->listBackups();
        std::smatch found;
        ASSERT_TRUE(std::regex_search(listed, found, conflict)) << listed;
        EXPECT_EQ(found[2], own) << listed;
        EXPECT_EQ(found[4], other) << listed;
        otherVersionOnB = found[3].str();
    }
    // B's listing is the last one: restore A's version there.
    const auto restore = b.launch({"--restore", "Save01.lsd:" + otherVersionOnB, "--seconds", "0"})
                             ->finish(kRunLimit);
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(contentsOf(b.slot("Save01.lsd")), "offline on A");
}

// Two devices save different slots and sync at the same moment, round after
// round: whichever writes the manifest second merges, and a third device
// gets every slot.
TEST(SaveSync, DifferentSlotsSyncedAtOnceByTwoDevicesAllReachAThird) {
    REQUIRE_APACHE();
    ApacheDavServer server(kUser, kPassword);
    const Device a("A", server.url());
    const Device b("B", server.url());
    const Device c("C", server.url());
    constexpr int kRounds = 3;
    for (int round = 1; round <= kRounds; ++round) {
        const auto slotOfA = "Save" + std::to_string(10 + round) + ".lsd";
        const auto slotOfB = "Save" + std::to_string(20 + round) + ".lsd";
        writeWhole(a.slot(slotOfA), "A round " + std::to_string(round));
        writeWhole(b.slot(slotOfB), "B round " + std::to_string(round));
        auto first = a.launch({"--seconds", "0"});
        auto second = b.launch({"--seconds", "0"});
        ASSERT_EQ(first->finish(kRunLimit).exitCode, 0);
        ASSERT_EQ(second->finish(kRunLimit).exitCode, 0);
    }
    const auto cRun = c.play();
    ASSERT_EQ(cRun.exitCode, 0) << cRun.err;
    for (int round = 1; round <= kRounds; ++round) {
        EXPECT_EQ(contentsOf(c.slot("Save" + std::to_string(10 + round) + ".lsd")),
                  "A round " + std::to_string(round));
        EXPECT_EQ(contentsOf(c.slot("Save" + std::to_string(20 + round) + ".lsd")),
                  "B round " + std::to_string(round));
    }
    EXPECT_EQ(viewOf(server).manifest["slots"].size(), 2u * kRounds);
}

// The server stops as a sync goes on, at each step of sending a save: once
// a partial upload was sent, once the version was moved into place, once the
// manifest was written. Whatever got through, another device sees the save
// whole or not at all, and the save is owed and sent by a later launch.
TEST(SaveSync, AServerStoppingMidSyncShowsNothingPartialAndTheSaveIsSentLater) {
    REQUIRE_APACHE();
    const std::string save(200000, 'a');
    for (const char* cutAfter : {"PUT /saves/demo-game/Save01.lsd/.upload-", "MOVE ",
                                 "PUT /saves/demo-game/manifest.json"}) {
        SCOPED_TRACE(cutAfter);
        ApacheDavServer server(kUser, kPassword);
        const Device a("A", server.url());
        const Device b("B", server.url());
        writeWhole(a.slot("Save01.lsd"), save);
        auto syncing = a.launch({"--seconds", "0"});
        for (int read = 0; read < 100000; ++read) {
            if (contentsOf(server.accessLogPath()).find(cutAfter) != std::string::npos) {
                break;
            }
            ::usleep(1000);
        }
        server.stop();
        const auto cut = syncing->finish(kRunLimit);
        ASSERT_EQ(cut.exitCode, 0) << cut.err;
        viewOf(server);

        server.start();
        ASSERT_EQ(b.play().exitCode, 0);
        if (fs::exists(b.slot("Save01.lsd"))) {
            EXPECT_EQ(contentsOf(b.slot("Save01.lsd")), save);
        }
        const auto later = a.play();
        ASSERT_EQ(later.exitCode, 0) << later.err;
        EXPECT_EQ(later.out.find("sync: stopped"), std::string::npos) << later.out;
        ASSERT_EQ(b.play().exitCode, 0);
        EXPECT_EQ(contentsOf(b.slot("Save01.lsd")), save);
        EXPECT_EQ(viewOf(server).manifest["slots"]["Save01.lsd"]["heads"].size(), 1u);
    }
}

// A server's manifest is not trusted: a slot that is not a save name cannot
// make the app write over a game file or outside the game folder, and a
// version whose bytes are not what its digest says is not put in place.
TEST(SaveSync, AServersManifestCannotWriteBeyondSaveSlotsNorSlipInOtherBytes) {
    REQUIRE_APACHE();
    ApacheDavServer server(kUser, kPassword);
    const Device device("A", server.url());
    ASSERT_EQ(device.play().exitCode, 0);
    const auto game = server.folder() + "/demo-game";
    nlohmann::json slots = nlohmann::json::object();
    for (const auto& [slot, claimed, held] :
         {std::tuple{"RPG_RT.ldb", "evil database", "evil database"},
          std::tuple{"Harmony.dll", "evil library", "evil library"},
          std::tuple{"../../escaped.lsd", "escaped", "escaped"},
          std::tuple{"Save01.lsd", "the claimed save", "other bytes"}}) {
        const auto sha = sha256Hex(claimed);
        slots[slot] = {{"heads",
                        {{{"sha256", sha},
                          {"size", std::string(claimed).size()},
                          {"device", "B"},
                          {"savedAtMs", 1}}}}};
        writeWhole(game + "/" + std::string(slot) + "/" + sha + ".lsd", held);
    }
    writeWhole(game + "/manifest.json", nlohmann::json{{"format", 1}, {"slots", slots}}.dump());

    const auto run = device.play();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(contentsOf(device.slot("RPG_RT.ldb")),
              contentsOf(VIVO_EXAMPLES_DIR "/demo-game/RPG_RT.ldb"));
    EXPECT_FALSE(fs::exists(device.gameFolder() + "/../../escaped.lsd"));
    EXPECT_FALSE(fs::exists(device.slot("Harmony.dll")));
    EXPECT_FALSE(fs::exists(device.slot("Save01.lsd")));
    EXPECT_NE(run.out.find("holds other bytes"), std::string::npos) << run.out;
}

// A refused login is said once, in one line; the game plays on, the save
// stays owed, and the password is in no output and not in the store; with
// the right one the next launch sends it.
TEST(SaveSync, AWrongPasswordIsSaidOnceAndTheSaveIsSentOnceItIsRight) {
    REQUIRE_APACHE();
    ApacheDavServer server(kUser, kPassword);
    Device wrong("A", server.url(), "not the password");
    writeWhole(wrong.slot("Save01.lsd"), "saved with a wrong password");
    const auto refused = wrong.play();
    ASSERT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_NE(refused.out.find("playing "), std::string::npos) << refused.out;
    EXPECT_EQ(countOf(refused.out + refused.err, "refused the login"), 1u) << refused.out;
    EXPECT_EQ(countOf(refused.out + refused.err, "not the password"), 0u);
    EXPECT_EQ(countOf(contentsOf(wrong.storeFile()), "not the password"), 0u);
    EXPECT_FALSE(fs::exists(server.folder() + "/demo-game/manifest.json"));

    wrong.usePassword(kPassword);
    const auto accepted = wrong.play();
    ASSERT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_NE(accepted.out.find("sync: sent Save01.lsd"), std::string::npos) << accepted.out;
    EXPECT_EQ(viewOf(server).manifest["slots"]["Save01.lsd"]["heads"].size(), 1u);
}

// A server that takes a write whatever its If-Match says: sync refuses it
// with one line, and no manifest is written.
TEST(SaveSync, AServerThatIgnoresIfMatchIsRefused) {
    vivo::test::HttpTestServer server;
    const Device a("A", server.baseUrl() + "/store/sync");
    writeWhole(a.slot("Save01.lsd"), "never sent");
    const auto run = a.play();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("playing "), std::string::npos) << run.out;
    EXPECT_EQ(countOf(run.out, "sync: off: "), 1u) << run.out;
    EXPECT_NE(run.out.find("ignores If-Match"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("sync: sent"), std::string::npos) << run.out;
}

} // namespace
