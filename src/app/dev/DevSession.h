#pragma once

#include "app/dev/DevAppFolder.h"
#include "app/dev/ScriptErrorReport.h"
#include "platform/process/LineProcess.h"

#include <memory>
#include <string>

namespace vivo {

class ScriptRuntimeFactory;
struct KeyEvent;

// `vivo-app --dev SOURCE_FOLDER`: the bundler watches the source folder and
// rebuilds after every change; each build runs the script anew, the game
// going on, and each error, of a build or of the script, shows in the
// terminal and as a red panel in the window. Escape closes the panel; F5
// runs the script again by hand.
class DevSession {
  public:
    // Null, with the reason in `error`, when the source folder cannot be run.
    static std::unique_ptr<DevSession> create(const std::string& sourceFolder, std::string* error);
    ~DevSession();
    DevSession(const DevSession&) = delete;
    DevSession& operator=(const DevSession&) = delete;

    // The app folder the app runs from.
    const std::string& appFolder() const { return folder_->path(); }

    // Main thread, before the script runtime starts: its failures come here.
    void develop(ScriptRuntimeFactory& factory);
    // Main thread, once the window is up: starts the bundler. False, with the
    // reason in `error`, when it cannot start.
    bool start(std::string* error);

    // Any thread: a script's failure as its runtime reported it.
    void showScriptFailure(const std::string& report);

  private:
    explicit DevSession(std::unique_ptr<DevAppFolder> folder) : folder_(std::move(folder)) {}

    void handleBuild(const std::string& line);
    void show(const ScriptErrorReport& report);
    bool filterKey(const KeyEvent& key);
    void reload();

    std::unique_ptr<DevAppFolder> folder_;
    ScriptRuntimeFactory* factory_ = nullptr;
    // Main thread: whether a build has landed, which the script needs.
    bool built_ = false;
    std::unique_ptr<LineProcess> bundler_; // goes first: its thread calls back into this
};

} // namespace vivo
