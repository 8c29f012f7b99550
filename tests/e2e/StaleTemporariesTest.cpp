// What writes killed part way leave in the app's folders, and what the next
// launch makes of it.
#include "TestApp.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using vivo::test::ScopedEnvironment;
using vivo::test::TestApp;

// Writes saves and cache files without end when asked to, else ends at once.
constexpr const char* kWritingScript = R"JS(
const files = NativeModules.FileSystem;
const [, , MODE] = NativeModules.AppProcess.argv;
run(async () => {
    if (MODE !== "write") {
        return;
    }
    const saves = files.documentDirectory + "/games/demo-game";
    await files.makeDirectory(saves);
    await files.makeDirectory(files.cacheDirectory);
    const bytes = "AAAA".repeat(2 * 1024 * 1024);
    console.log("writing");
    for (;;) {
        await files.writeBase64(saves + "/Save01.lsd", bytes);
        await files.writeBase64(files.cacheDirectory + "/blob.bin", bytes);
    }
});
)JS";

// The temporaries of ours below `folder`, links not followed.
std::vector<std::string> temporariesBelow(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (auto item = std::filesystem::recursive_directory_iterator(folder, ignored);
         item != std::filesystem::recursive_directory_iterator(); item.increment(ignored)) {
        if (item->path().filename().string().find(".vivo-part-") != std::string::npos) {
            found.push_back(std::filesystem::relative(item->path(), folder).string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(StaleTemporaries, WritesKilledPartWayLeaveTemporariesTheNextLaunchRemoves) {
    const ScopedEnvironment video{"SDL_VIDEODRIVER", "offscreen"};
    const ScopedEnvironment audio{"SDL_AUDIODRIVER", "dummy"};
    const TestApp app(kWritingScript);
    const std::string home = app.file("home");
    const std::string docs = app.dataHome() + "/vivo";

    // Each launch cleans what the kill before it left, so they are counted
    // after each kill.
    constexpr int kKills = 12;
    pid_t killed = 0;
    size_t leftByKills = 0;
    for (int round = 0; round < kKills; ++round) {
        const auto writer = app.start({"write"});
        ASSERT_TRUE(writer->waitForOutput(
            [](const std::string& out) { return out.find("writing") != std::string::npos; },
            std::chrono::minutes(1)));
        // Killed while a temporary of its own stands beside a target.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::string mine = ".vivo-part-" + std::to_string(writer->pid()) + "-";
        const auto ownSeen = [&] {
            const auto found = temporariesBelow(home);
            return std::any_of(found.begin(), found.end(), [&](const std::string& name) {
                return name.find(mine) != std::string::npos;
            });
        };
        while (!ownSeen()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "no write seen in round " << round;
            std::this_thread::yield();
        }
        writer->signal(SIGKILL);
        killed = writer->pid();
        EXPECT_EQ(writer->finish(std::chrono::minutes(1)).signal, SIGKILL);
        const auto left = temporariesBelow(home);
        leftByKills += static_cast<size_t>(
            std::count_if(left.begin(), left.end(), [&](const std::string& name) {
                return name.find(mine) != std::string::npos;
            }));
    }
    ASSERT_GT(leftByKills, 0u);

    // Beside them: a user's file that merely looks like one, a temporary of
    // a process that still runs, a staging folder of an ended unzip, a link
    // out of the folders that the cleaning must not follow, and trees.
    const TestApp outsider("");
    const std::string dead = std::to_string(killed);
    const std::string live = ".live.bin.vivo-part-" + std::to_string(::getpid()) + "-abcdefgh";
    const std::vector<std::string> userFiles = {".notes.txt.abc", ".x.vivo-part-" + dead + "-abc",
                                                "x.vivo-part-" + dead + "-abcdefgh"};
    for (const auto& name : userFiles) {
        std::ofstream(docs + "/" + name) << "the user's";
    }
    std::ofstream(docs + "/" + live) << "being written";
    std::filesystem::create_directories(docs + "/.target.vivo-part-" + dead + "-ABCDEFGH/a");
    std::ofstream(docs + "/.target.vivo-part-" + dead + "-ABCDEFGH/a/entry") << "staged";
    const std::string outside = outsider.file("outside");
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/.Save01.lsd.vivo-part-" + dead + "-abcdefgh") << "not ours";
    std::filesystem::create_directory_symlink(outside, docs + "/link");
    // A tree deeper than the walk goes is passed by; what follows it is not.
    std::string tooDeep = "deep";
    for (int level = 0; level < 130; ++level) {
        tooDeep += "/d";
    }
    const std::string beyond = tooDeep + "/.old.vivo-part-" + dead + "-abcdefgh";
    std::filesystem::create_directories(docs + "/" + tooDeep);
    std::ofstream(docs + "/" + beyond) << "beyond the walk";
    std::filesystem::create_directories(docs + "/zz");
    std::ofstream(docs + "/zz/.old.vivo-part-" + dead + "-abcdefgh") << "stale";

    const auto next = app.run();
    ASSERT_EQ(next.exitCode, 0) << next.err;
    std::vector<std::string> kept = {"data/vivo/" + live, "data/vivo/" + beyond};
    for (const auto& name : userFiles) {
        if (name.find(".vivo-part-") != std::string::npos) {
            kept.push_back("data/vivo/" + name);
        }
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(temporariesBelow(home), kept) << leftByKills << " were left by the kills";
    for (const auto& name : userFiles) {
        EXPECT_TRUE(std::filesystem::exists(docs + "/" + name)) << name;
    }
    EXPECT_EQ(temporariesBelow(outside).size(), 1u);
}

} // namespace
