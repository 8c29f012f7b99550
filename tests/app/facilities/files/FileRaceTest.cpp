// The file facilities while another process swaps a folder they were given
// for a link to a folder outside, over and over: every call acts on what it
// opened, so nothing outside is read, written or removed.
#include "app/facilities/files/FileSystemCore.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using vivo::FileAccess;
using vivo::FileFailure;
using vivo::FileSystemCore;

constexpr int kRounds = 1500;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every name below `folder`, with the contents of each file.
std::vector<std::pair<std::string, std::string>> snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const bool isFile = fs::is_regular_file(fs::symlink_status(entry.path()));
        items.emplace_back(entry.path().string(), isFile ? contents(entry.path().string()) : "");
    }
    std::sort(items.begin(), items.end());
    return items;
}

TEST(FileRace, AFolderSwappedForALinkLeadsNowhere) {
    namespace fs = std::filesystem;
    vivo::test::TempDir tmp;
    tmp.write("docs/swap/data", "inside");
    tmp.write("docs/swap/tree/leaf", "inside");
    tmp.write("outside/data", "OUTSIDE");
    tmp.write("outside/tree/leaf", "OUTSIDE");
    tmp.write("outside/victim/leaf", "OUTSIDE");
    fs::create_directory_symlink(tmp.join("outside"), tmp.join("docs/spare"));
    const auto before = snapshot(tmp.join("outside"));

    // "swap" and "spare" trade places: swap is the folder one moment and the
    // link out the next.
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const auto swap = tmp.join("docs/swap");
        const auto spare = tmp.join("docs/spare");
        while (!done.load()) {
            ASSERT_EQ(::renameat2(AT_FDCWD, swap.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE),
                      0);
        }
    });

    const FileSystemCore core{FileAccess({{tmp.join("docs")}, {}})};
    const auto inSwap = [&](const std::string& name) { return tmp.join("docs/swap/" + name); };
    int refused = 0;
    int read = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto attempt = [&](auto call) {
            try {
                call();
            } catch (const FileFailure&) {
                ++refused;
            }
        };
        attempt([&] {
            const auto text = core.readText(inSwap("data"));
            EXPECT_EQ(text, "inside");
            ++read;
        });
        attempt([&] { EXPECT_NE(core.list(inSwap("victim")).size(), 1u); });
        attempt([&] { core.writeText(inSwap("written"), "x"); });
        attempt([&] { core.makeDirectory(inSwap("made/deeper"), true); });
        attempt([&] { core.copy(inSwap("tree"), tmp.join("docs/copy")); });
        attempt([&] { core.remove(tmp.join("docs/copy")); });
        attempt([&] { core.remove(inSwap("victim")); });
        attempt([&] { core.remove(inSwap("data")); });
        attempt([&] { core.writeText(inSwap("data"), "inside"); });
    }
    done = true;
    swapper.join();

    EXPECT_EQ(snapshot(tmp.join("outside")), before);
    // Both sides of the race were met.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

} // namespace
