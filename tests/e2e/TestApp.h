#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vivo::test {

// Helpers every test script starts with: report() prints a result the test
// reads back, settle() turns a promise into what it settled with, until()
// polls a condition, and run() exits 0 after the body, 1 when it threw.
inline constexpr const char* kTestScriptPrelude = R"JS(
"use strict";
const host = NativeModules.VivoZizEzererevModule;
const [GAME, SAVES] = NativeModules.AppProcess.argv;
function report(name, value) {
    console.log("RESULT " + JSON.stringify({ name: name, value: value === undefined ? null : value }));
}
function settle(promise) {
    return promise.then(
        (value) => ({ ok: true, value: value }),
        (error) => ({ ok: false, isError: error instanceof Error, code: error.code,
                      message: error.message, userInfo: error.userInfo }));
}
function until(check, what) {
    const deadline = Date.now() + 30000;
    return new Promise((resolve, reject) => {
        const poll = async () => {
            try {
                const value = await check();
                if (value) { resolve(value); return; }
            } catch (error) { reject(error); return; }
            if (Date.now() > deadline) { reject(new Error("gave up waiting for " + what)); return; }
            setTimeout(poll, 10);
        };
        poll();
    });
}
function run(body) {
    body().then(() => NativeModules.AppProcess.exit(0), (error) => {
        console.error("FAILED " + error.message + "\n" + error.stack);
        NativeModules.AppProcess.exit(1);
    });
}
)JS";

// An app folder with the demo core and a script of the test's own, and a
// copy of the demo game with an empty save folder beside it. The app gets
// the game and save folders as its script arguments.
class TestApp {
  public:
    explicit TestApp(const std::string& script, bool withPrelude = true) {
        namespace fs = std::filesystem;
        fs::create_directory_symlink(std::string(VIVO_APP_DIR) + "/Frameworks",
                                     folder_.join("Frameworks"));
        fs::create_directories(folder_.join("Resources"));
        if (!script.empty()) {
            folder_.write("Resources/main.jsbundle",
                          (withPrelude ? std::string(kTestScriptPrelude) : "") + script);
        }
        const std::string demo = std::string(VIVO_EXAMPLES_DIR) + "/demo-game";
        for (const char* name : {"RPG_RT.ini", "RPG_RT.ldb", "RPG_RT.lmt"}) {
            fs::create_directories(folder_.join("game"));
            fs::copy_file(demo + "/" + name, folder_.join("game/") + name);
        }
        fs::copy(demo + "/rtp", folder_.join("game/rtp"), fs::copy_options::recursive);
        fs::create_directories(folder_.join("saves"));
        fs::create_directories(folder_.join("home/runtime"));
        fs::permissions(folder_.join("home/runtime"), fs::perms::owner_all);
    }

    // Runs vivo-bundle on an app's source folder, writing this app's script.
    ChildResult bundle(const std::string& sourceFolder) const {
        return ChildProcess(VIVO_BUNDLE, {sourceFolder, folder_.path()})
            .finish(std::chrono::minutes(1));
    }

    std::string path() const { return folder_.path(); }
    std::string gamePath() const { return folder_.join("game"); }
    std::string savePath() const { return folder_.join("saves"); }
    std::string file(const std::string& name) const { return folder_.join(name); }

    // The app's data, cache and runtime folders live inside this folder, so a
    // second run of the same TestApp finds what the first one stored.
    std::string dataHome() const { return folder_.join("home/data"); }
    std::string cacheHome() const { return folder_.join("home/cache"); }
    EnvironmentOverrides environment() const {
        return {{"XDG_DATA_HOME", dataHome()},
                {"XDG_CACHE_HOME", cacheHome()},
                {"XDG_RUNTIME_DIR", folder_.join("home/runtime")}};
    }

    // Runs the app headless on this folder until it ends. `launchOptions` go
    // before the script's arguments.
    ChildResult run(const std::vector<std::string>& extraArguments = {},
                    const std::vector<std::string>& launchOptions = {}) const {
        return start(extraArguments, launchOptions)->finish(std::chrono::minutes(2));
    }

    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& extraArguments = {},
                                        const std::vector<std::string>& launchOptions = {}) const {
        std::vector<std::string> arguments = {folder_.path()};
        arguments.insert(arguments.end(), launchOptions.begin(), launchOptions.end());
        arguments.insert(arguments.end(), {"--", gamePath(), savePath()});
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        return std::make_unique<ChildProcess>(std::string(VIVO_APP_DIR) + "/vivo-app", arguments,
                                              environment());
    }

  private:
    TempDir folder_;
};

// The results a script reported, in order, by name.
inline std::vector<std::pair<std::string, nlohmann::json>> reportedResults(const std::string& out) {
    std::vector<std::pair<std::string, nlohmann::json>> results;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("RESULT ");
        if (at != std::string::npos) {
            const auto result = nlohmann::json::parse(line.substr(at + 7));
            results.emplace_back(result.at("name"), result.at("value"));
        }
    }
    return results;
}

// The value of the first result named `name`; null when there is none.
inline nlohmann::json reported(const std::string& out, const std::string& name) {
    for (const auto& [reportedName, value] : reportedResults(out)) {
        if (reportedName == name) {
            return value;
        }
    }
    return nullptr;
}

} // namespace vivo::test
