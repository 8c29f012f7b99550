#pragma once

#include "bridge/MethodQueue.h"
#include "bridge/NativeModule.h"
#include "bridge/NativeView.h"
#include "bridge/Promise.h"
#include "bridge/ScriptThread.h"
#include "bridge/Value.h"
#include "bridge/ViewManager.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vivo {

// An event on its way to the script layer.
struct ScriptEvent {
    std::string moduleName;
    std::string eventName;
    Value body;
};

using ScriptEventListener = std::function<void(const ScriptEvent&)>;

// Joins the script layer to the native modules and views registered by name.
// Modules are created at first use and set up (both on the main queue when
// they ask for it). Their methods run on a method queue of each module's
// own, off the script thread; their answers and events reach the script layer
// as tasks of the script thread's queue, so the script's timers and events
// interleave with its calls. A script engine binding sits on top of this class.
class ScriptBridge {
  public:
    // `thread` must outlive the bridge. The bridge going finishes the method
    // queues (see finishMethodQueues).
    explicit ScriptBridge(ScriptThread& thread);
    ~ScriptBridge();
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    // The bridge's instance of the module registered under `name`, created and
    // set up on first use; null when no module has that name. Blocks on the
    // main queue for a module that needs main-queue setup, so the main loop
    // must be running unless the caller is the main thread.
    std::shared_ptr<NativeModule> module(const std::string& name);

    // Calls a method as the script layer does: queued on the module's method
    // queue, in the order of the calls. `completion` runs as a task of the
    // script thread once the method settles its promise; unknown modules and
    // arguments that do not fit are rejections.
    void callMethod(const std::string& moduleName, const std::string& methodName, Value arguments,
                    PromiseCompletion completion);

    // Calls a synchronous method on the calling thread (the script thread) and
    // answers how it settled; none when it did not settle before returning.
    std::optional<PromiseResult> callSync(const std::string& moduleName,
                                          const std::string& methodName, const Value& arguments);

    // Receives every event sent by the bridge's modules, on the script thread.
    void setEventListener(ScriptEventListener listener);

    // Invalidates every module created so far, each on the queue it was set
    // up on, before the app ends. Blocks on the main queue like module().
    void invalidateModules();

    // Runs the calls still queued for every module, then ends the method
    // queues; later calls are dropped. For the app's end, once the script makes
    // no more calls and while the main loop still turns (a call may wait for it).
    void finishMethodQueues();

    // Where the bridge's own script came from, when it carries one.
    std::optional<std::string> bundleURL() const;
    void setBundleURL(std::optional<std::string> url);

    // A new view from the view manager registered under `viewName`, created
    // on the main thread; null when no view manager has that name.
    std::shared_ptr<NativeView> createView(const std::string& viewName);

  private:
    struct EventDelivery;
    // A module with the queue its methods run on.
    struct ModuleEntry {
        std::shared_ptr<NativeModule> module;
        std::shared_ptr<MethodQueue> methods;
    };

    std::optional<ModuleEntry> entry(const std::string& name);
    std::shared_ptr<NativeModule> createModule(const std::string& name);
    std::shared_ptr<ViewManager> viewManager(const std::string& name);

    ScriptThread& thread_;
    std::shared_ptr<EventDelivery> delivery_;
    mutable std::mutex lock_;
    std::map<std::string, ModuleEntry> modules_;
    std::map<std::string, std::shared_ptr<ViewManager>> viewManagers_;
    std::optional<std::string> bundleURL_;
};

} // namespace vivo
