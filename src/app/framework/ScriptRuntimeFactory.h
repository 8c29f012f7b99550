#pragma once

#include "app/framework/ScriptRuntimeFactoryDelegate.h"
#include "bridge/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vivo {

class EndDeadline;
class JavaScriptRuntime;
class ScriptBridge;
class ScriptThread;
class ViewPlacement;

// Creates the script runtime: the script thread, its bridge to the native
// modules and views, and the JavaScript engine that runs the app's script.
class ScriptRuntimeFactory {
  public:
    explicit ScriptRuntimeFactory(std::shared_ptr<ScriptRuntimeFactoryDelegate> delegate);
    // Joins the script thread and the modules' workers; the engine is gone by
    // then (see the app's end).
    ~ScriptRuntimeFactory();
    ScriptRuntimeFactory(const ScriptRuntimeFactory&) = delete;
    ScriptRuntimeFactory& operator=(const ScriptRuntimeFactory&) = delete;

    std::shared_ptr<ScriptRuntimeFactoryDelegate> delegate() const { return delegate_; }

    // Main thread, once. Registers the facilities the build includes, starts
    // the script thread and the bridge, and runs the script the delegate
    // locates as module `moduleName`, its views placed by `placement`. A
    // missing script, or one that throws at top level, ends the app with
    // status 1 after a message on stderr. The app's end takes the runtime
    // down: the modules are invalidated (a game stops and sends its last
    // save), the events on their way reach the script, then the engine goes
    // and the calls it left queued run. A script that never lets its thread go
    // back to its queue, or a facility's thread that does not finish, is not
    // waited for: the process then ends with the app's status a second after
    // the game has stopped.
    void startScriptRuntime(const std::string& moduleName, ViewPlacement* placement,
                            const std::optional<Value>& launchOptions);

    // Null before the start.
    ScriptBridge* bridge() const { return bridge_.get(); }

    // Before the start, for an app under development: the start runs no
    // script; each reloadScript() runs the script anew in a new engine, and
    // failures (uncaught, unhandled or at top level) go to `showFailure` on
    // the script thread instead of ending the app.
    using FailureView = std::function<void(const std::string& report)>;
    void developScript(FailureView showFailure);
    // Main thread, after the start, under development only: the old engine's listeners hand over to
    // the new one, its timers end and its views go; the native modules, and a
    // game they run, stay as they are. Answers false, with the reason shown,
    // when the script cannot be read.
    bool reloadScript();

  private:
    struct LoadedScript {
        std::string url;
        std::string text;
        std::optional<std::string> sourceMap;
    };
    // The script the delegate locates, read; none after showing why not.
    std::optional<LoadedScript> loadScript(const std::function<void(const std::string&)>& fail);
    // Script thread: a new engine for `script`, its failures handled.
    void makeEngine(const LoadedScript& script);

    void registerFacilities() const;
    void shutDown(std::function<void()> done);

    std::shared_ptr<ScriptRuntimeFactoryDelegate> delegate_;
    std::unique_ptr<ScriptThread> thread_;
    std::unique_ptr<ScriptBridge> bridge_;
    // Made, used and destroyed on the script thread only.
    std::unique_ptr<JavaScriptRuntime> engine_;
    ViewPlacement* placement_ = nullptr;
    // Armed once the end has stopped the game; dropped when all is joined.
    std::unique_ptr<EndDeadline> endDeadline_;
    FailureView developing_;
};

} // namespace vivo
