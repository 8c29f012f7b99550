// The whole app README builds from nothing, taken from README's own code
// blocks: installed with its npm package, bundled and played headless on
// the demo core, it logs the saves the game folder gets. Keeps README true.
#include "e2e/TestApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <ctime>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

using vivo::test::ChildProcess;
using vivo::test::TempDir;
using vivo::test::TestApp;

// The registry's package stands in as a local folder: tests reach no registry.
const std::string kLocalPrettyBytes = std::string(VIVO_TEST_SUPPORT_DIR) + "/packages/pretty-bytes";

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// README's app files: each is the code block right after "<!-- app file: NAME -->".
std::map<std::string, std::string> readmeAppFiles() {
    const std::string readme = readText(VIVO_README);
    const std::string marker = "<!-- app file: ";
    std::map<std::string, std::string> files;
    for (size_t at = readme.find(marker); at != std::string::npos;
         at = readme.find(marker, at + 1)) {
        const size_t nameStart = at + marker.size();
        const size_t nameEnd = readme.find(" -->\n", nameStart);
        const size_t fence = nameEnd == std::string::npos ? nameEnd : nameEnd + 5;
        if (fence == std::string::npos || readme.compare(fence, 3, "```") != 0) {
            ADD_FAILURE() << "no code block after " << readme.substr(at, 60);
            continue;
        }
        const size_t bodyStart = readme.find('\n', fence) + 1;
        const size_t bodyEnd = readme.find("\n```\n", bodyStart);
        files[readme.substr(nameStart, nameEnd - nameStart)] =
            readme.substr(bodyStart, bodyEnd + 1 - bodyStart);
    }
    return files;
}

// A file's modification time as the app prints it: ISO 8601 in UTC, to the
// millisecond, rounded to the nearest as the host rounds a save's time.
std::string isoModificationTime(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    const double seconds = static_cast<double>(status.st_mtim.tv_sec) +
                           static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    const long long sinceEpochMs = std::llround(seconds * 1000.0);
    const std::time_t wholeSeconds = static_cast<std::time_t>(sinceEpochMs / 1000);
    const long long millis = sinceEpochMs % 1000;
    std::tm utc{};
    ::gmtime_r(&wholeSeconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return std::string(text) + "." + (millis < 100 ? "0" : "") + (millis < 10 ? "0" : "") +
           std::to_string(millis) + "Z";
}

// Written beside the game and renamed into place, as a game writes a save.
void writeSave(const std::string& folder, const std::string& slot, size_t size) {
    const std::string partial = folder + "/." + slot + ".partial";
    std::ofstream(partial, std::ios::binary) << std::string(size, 'S');
    std::filesystem::rename(partial, folder + "/" + slot);
}

TEST(ReadmeApp, BuiltFromReadmeAloneItPlaysTheGameAndLogsEachSave) {
    const auto files = readmeAppFiles();
    for (const char* name : {"app.json", "index.js"}) {
        ASSERT_TRUE(files.contains(name)) << "README shows no " << name;
    }
    const TempDir source;
    for (const auto& [name, text] : files) {
        source.write(name, text);
    }
    const auto installed =
        ChildProcess("/usr/bin/env",
                     {"npm", "install", "--prefix", source.path(), "--offline", "--no-audit",
                      "--no-fund", "--update-notifier=false", kLocalPrettyBytes})
            .finish(std::chrono::minutes(2));
    ASSERT_EQ(installed.exitCode, 0) << installed.err;

    const TestApp app("");
    const auto bundled = app.bundle(source.path());
    ASSERT_EQ(bundled.exitCode, 0) << bundled.err;

    const auto running = app.start();
    std::string out;
    const auto printed = [&](const std::string& line) {
        return running->waitForOutput(
            [&](const std::string& sofar) {
                out = sofar;
                return sofar.find(line + "\n") != std::string::npos;
            },
            std::chrono::minutes(1));
    };
    ASSERT_TRUE(printed("playing " + app.gamePath())) << out;

    writeSave(app.gamePath(), "Save01.lsd", 1500);
    const std::string first = "save 1: Save01.lsd, 1.5 kB, written " +
                              isoModificationTime(app.gamePath() + "/Save01.lsd");
    ASSERT_TRUE(printed(first)) << out;
    // The count lives in the store: the next save is the second.
    writeSave(app.gamePath(), "Save02.lsd", 19);
    const std::string second =
        "save 2: Save02.lsd, 19 B, written " + isoModificationTime(app.gamePath() + "/Save02.lsd");
    ASSERT_TRUE(printed(second)) << out;

    running->signal(SIGTERM);
    const auto result = running->finish(std::chrono::minutes(1));
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    EXPECT_EQ(readText(app.dataHome() + "/save-logger/saves.log"), first + "\n" + second + "\n");
}

} // namespace
