#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vivo::test {

// The demo app as a player installs it: an app folder of its own holding
// `core` as its game core and the built demo script and game, run in a window of a
// real X server with the app's data and cache folders inside the test's
// folder. The window is found and focused before the test types.
class WindowedApp {
  public:
    WindowedApp(const std::string& core, const std::string& appName) {
        namespace fs = std::filesystem;
        fs::create_directories(folder_.join("app/Frameworks/LibretroCore.framework"));
        fs::create_symlink(core,
                           folder_.join("app/Frameworks/LibretroCore.framework/LibretroCore"));
        fs::create_directories(folder_.join("app/Resources"));
        for (const char* resource : {"main.jsbundle", "demo-game"}) {
            fs::copy(std::string(VIVO_APP_DIR) + "/Resources/" + resource,
                     folder_.join("app/Resources/") + resource, fs::copy_options::recursive);
        }
        std::ofstream(folder_.join("app/Resources/app.json"))
            << R"({"name": ")" << appName << R"(", "identifier": "vivo-player-test"})";
        fs::create_directories(folder_.join("home/runtime"));
        fs::permissions(folder_.join("home/runtime"), fs::perms::owner_all);
    }

    // Starts the app on `arguments` (the demo script's) and waits for its
    // window; false when no window came.
    bool start(const std::vector<std::string>& arguments,
               const EnvironmentOverrides& extraEnvironment = {}) {
        std::vector<std::string> all = {folder_.join("app"), "--"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        EnvironmentOverrides environment = {
            {"DISPLAY", x_.name()},
            {"SDL_VIDEODRIVER", "x11"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"XDG_DATA_HOME", folder_.join("home/data")},
            {"XDG_CACHE_HOME", folder_.join("home/cache")},
            {"XDG_RUNTIME_DIR", folder_.join("home/runtime")},
        };
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        process_ = std::make_unique<ChildProcess>(std::string(VIVO_APP_DIR) + "/vivo-app", all,
                                                  environment);
        const auto window = x_.waitForWindowOf(process_->pid(), std::chrono::seconds(30));
        if (!window) {
            return false;
        }
        window_ = *window;
        x_.focus(window_);
        return true;
    }

    // Waits until the app's log (stderr) holds `text`.
    bool waitForLog(const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return process_->waitForErrorOutput(
            [&](const std::string& err) { return err.find(text) != std::string::npos; }, timeout);
    }

    // Waits until the script's console output (stdout) holds `text`.
    bool waitForScriptOutput(const std::string& text,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return process_->waitForOutput(
            [&](const std::string& out) { return out.find(text) != std::string::npos; }, timeout);
    }

    void press(const std::vector<std::string>& keys) { x_.press(keys); }

    // Reads the window back until `shows` answers true for what it shows;
    // false when it never did within the timeout.
    bool waitForPicture(const std::function<bool(const XPicture&)>& shows,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (shows(capture())) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    XPicture capture() { return x_.capture(window_); }
    void resize(unsigned width, unsigned height) { x_.resize(window_, width, height); }
    std::string windowTitle() { return x_.windowName(window_); }
    ChildResult finish() { return process_->finish(std::chrono::minutes(1)); }
    ChildResult terminate() {
        process_->signal(SIGTERM);
        return finish();
    }
    std::string documents() const { return folder_.join("home/data/vivo-player-test"); }
    std::string file(const std::string& name) const { return folder_.join(name); }

  private:
    TempDir folder_;
    XServer x_;
    std::unique_ptr<ChildProcess> process_;
    XServer::WindowId window_ = 0;
};

} // namespace vivo::test
