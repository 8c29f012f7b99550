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
#include <stdexcept>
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
        for (const char* resource : {"main.jsbundle", "main.jsbundle.map", "demo-game"}) {
            fs::copy(std::string(VIVO_APP_DIR) + "/Resources/" + resource,
                     folder_.join("app/Resources/") + resource, fs::copy_options::recursive);
        }
        // The RTP, when the build shipped one: linked, as it is large.
        const std::string rtp = std::string(VIVO_APP_DIR) + "/Resources/rtp";
        if (fs::is_directory(rtp)) {
            fs::create_directory_symlink(rtp, folder_.join("app/Resources/rtp"));
        }
        std::ofstream(folder_.join("app/Resources/app.json"))
            << R"({"name": ")" << appName << R"(", "identifier": "vivo-player-test"})";
        fs::create_directories(folder_.join("home/runtime"));
        fs::permissions(folder_.join("home/runtime"), fs::perms::owner_all);
    }

    // Runs a copy of the app with `script` (shell) beside it as its GL probe.
    void useGlProbe(const std::string& script) {
        namespace fs = std::filesystem;
        fs::create_directories(folder_.join("bin"));
        fs::copy_file(program_, folder_.join("bin/vivo-app"));
        program_ = folder_.join("bin/vivo-app");
        std::ofstream(folder_.join("bin/vivo-gl-renderer")) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(folder_.join("bin/vivo-gl-renderer"), fs::perms::owner_all);
    }

    // Starts the app on `arguments` (the demo script's) and waits for its
    // window; false when no window came.
    bool start(const std::vector<std::string>& arguments,
               const EnvironmentOverrides& extraEnvironment = {}) {
        launch(arguments, extraEnvironment);
        if (!x_.waitForWindowOf(process_->pid(), std::chrono::seconds(30))) {
            return false;
        }
        onWindow<bool>("focus", [&](XServer::WindowId window) {
            return x_.focus(window) ? std::optional<bool>(true) : std::nullopt;
        });
        return true;
    }

    // Starts the app without waiting for its window: for runs that may end
    // before one opens.
    void launch(const std::vector<std::string>& arguments,
                const EnvironmentOverrides& extraEnvironment = {}) {
        launchWith({folder_.join("app")}, arguments, extraEnvironment);
    }

    // Starts `vivo-app --dev source` (the demo core and resources beside the
    // built app) and waits for its window, as start() does.
    bool startDevelopment(const std::string& source, const std::vector<std::string>& arguments,
                          const EnvironmentOverrides& extraEnvironment = {}) {
        launchWith({"--dev", source}, arguments, extraEnvironment);
        if (!x_.waitForWindowOf(process_->pid(), std::chrono::seconds(30))) {
            return false;
        }
        onWindow<bool>("focus", [&](XServer::WindowId window) {
            return x_.focus(window) ? std::optional<bool>(true) : std::nullopt;
        });
        return true;
    }

    void launchWith(const std::vector<std::string>& leading,
                    const std::vector<std::string>& arguments,
                    const EnvironmentOverrides& extraEnvironment) {
        std::vector<std::string> all = leading;
        all.push_back("--");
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
        process_ = std::make_unique<ChildProcess>(program_, all, environment);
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

    // Waits until `ready` answers true for the script's console output so far.
    bool waitForScriptOutputWhere(const std::function<bool(const std::string& out)>& ready,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return process_->waitForOutput(ready, timeout);
    }
    bool waitForLogWhere(const std::function<bool(const std::string& err)>& ready,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return process_->waitForErrorOutput(ready, timeout);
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

    XPicture capture() {
        return onWindow<XPicture>("read back", [&](auto window) { return x_.capture(window); });
    }
    void resize(unsigned width, unsigned height) {
        onWindow<bool>("resize", [&](XServer::WindowId window) {
            return x_.resize(window, width, height) ? std::optional<bool>(true) : std::nullopt;
        });
    }
    std::string windowTitle() {
        return onWindow<std::string>("name", [&](auto window) { return x_.windowName(window); });
    }
    // How many windows the app has mapped so far: one, unless something made
    // its window anew under the player.
    int windowsMapped() { return x_.topLevelMaps(); }
    ChildResult finish() { return process_->finish(std::chrono::minutes(1)); }
    ChildResult terminate() {
        process_->signal(SIGTERM);
        return finish();
    }
    std::string documents() const { return folder_.join("home/data/vivo-player-test"); }
    std::string file(const std::string& name) const { return folder_.join(name); }

  private:
    // Runs `request` on the app's window as it is now, looked up afresh each
    // time: a request on a window that went, was made anew or is not yet
    // viewable is tried again until the deadline; only then is it a failure.
    template <typename Result, typename Request>
    Result onWindow(const char* what, Request&& request,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string last = "the app has no mapped window";
        while (true) {
            if (const auto window = x_.mappedWindowOf(process_->pid())) {
                if (auto done = request(*window)) {
                    return *std::move(done);
                }
                last = "window " + std::to_string(*window) + " refused it";
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                throw std::runtime_error(std::string("cannot ") + what +
                                         " the app's window: " + last);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    TempDir folder_;
    std::string program_ = std::string(VIVO_APP_DIR) + "/vivo-app";
    XServer x_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace vivo::test
