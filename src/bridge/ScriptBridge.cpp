#include "bridge/ScriptBridge.h"

#include "bridge/Arguments.h"
#include "bridge/EventEmitter.h"
#include "bridge/ModuleRegistry.h"
#include "platform/loop/MainQueue.h"

namespace vivo {

// Shared with the event sinks of the modules, which may outlive the bridge.
struct ScriptBridge::EventDelivery {
    std::mutex lock;
    ScriptEventListener listener;

    void deliver(const ScriptEvent& event) {
        ScriptEventListener current;
        {
            std::lock_guard guard(lock);
            current = listener;
        }
        if (current) {
            current(event);
        }
    }
};

ScriptBridge::ScriptBridge(ScriptThread& thread)
    : thread_(thread), delivery_(std::make_shared<EventDelivery>()) {}

ScriptBridge::~ScriptBridge() {
    std::lock_guard guard(lock_);
    for (const auto& [name, module] : modules_) {
        if (auto emitter = std::dynamic_pointer_cast<EventEmitter>(module)) {
            emitter->setEventSink(nullptr);
        }
    }
}

std::shared_ptr<NativeModule> ScriptBridge::module(const std::string& name) {
    {
        std::lock_guard guard(lock_);
        if (const auto found = modules_.find(name); found != modules_.end()) {
            return found->second;
        }
    }
    // Created outside the lock: setup may wait for the main thread, which may
    // itself be asking the bridge for something.
    auto created = createModule(name);
    if (!created) {
        return nullptr;
    }
    std::lock_guard guard(lock_);
    // Two first uses at once keep the module that got here first.
    return modules_.try_emplace(name, created).first->second;
}

std::shared_ptr<NativeModule> ScriptBridge::createModule(const std::string& name) {
    auto created = ModuleRegistry::shared().create(name);
    if (!created) {
        return nullptr;
    }
    if (auto emitter = std::dynamic_pointer_cast<EventEmitter>(created)) {
        emitter->setEventSink([queue = thread_.queue(), delivery = delivery_,
                               moduleName = name](const std::string& eventName, const Value& body) {
            queue->post([delivery, event = ScriptEvent{moduleName, eventName, body}] {
                delivery->deliver(event);
            });
        });
    }
    if (created->requiresMainQueueSetup()) {
        MainQueue::main().sync([&] { created->setUp(); });
    } else {
        created->setUp();
    }
    return created;
}

void ScriptBridge::callMethod(const std::string& moduleName, const std::string& methodName,
                              Value arguments, PromiseCompletion completion) {
    if (thread_.isCurrent()) {
        invokeOnScriptThread(moduleName, methodName, arguments, std::move(completion));
        return;
    }
    thread_.post([this, moduleName, methodName, arguments = std::move(arguments),
                  completion = std::move(completion)]() mutable {
        invokeOnScriptThread(moduleName, methodName, arguments, std::move(completion));
    });
}

void ScriptBridge::invokeOnScriptThread(const std::string& moduleName,
                                        const std::string& methodName, const Value& arguments,
                                        PromiseCompletion completion) {
    // A module may settle from another thread; the answer still reaches the
    // script layer on its own thread.
    Promise promise(
        [queue = thread_.queue(), completion = std::move(completion)](PromiseResult result) {
            if (queue->isCurrent()) {
                completion(std::move(result));
            } else {
                queue->post([completion, result = std::move(result)]() mutable {
                    completion(std::move(result));
                });
            }
        });
    const auto target = module(moduleName);
    if (!target) {
        promise.reject("E_UNKNOWN_MODULE", "No native module named " + moduleName);
        return;
    }
    if (!arguments.is_array()) {
        promise.reject("E_INVALID_ARGUMENT",
                       moduleName + "." + methodName + ": arguments must be an array");
        return;
    }
    try {
        target->invoke(methodName, arguments, promise);
    } catch (const ArgumentError& error) {
        promise.reject("E_INVALID_ARGUMENT", moduleName + "." + methodName + ": " + error.what());
    }
}

void ScriptBridge::setEventListener(ScriptEventListener listener) {
    std::lock_guard guard(delivery_->lock);
    delivery_->listener = std::move(listener);
}

void ScriptBridge::invalidateModules() {
    std::vector<std::shared_ptr<NativeModule>> created;
    {
        std::lock_guard guard(lock_);
        for (const auto& entry : modules_) {
            created.push_back(entry.second);
        }
    }
    for (const auto& module : created) {
        if (module->requiresMainQueueSetup()) {
            MainQueue::main().sync([&] { module->invalidate(); });
        } else {
            module->invalidate();
        }
    }
}

std::optional<std::string> ScriptBridge::bundleURL() const {
    std::lock_guard guard(lock_);
    return bundleURL_;
}

void ScriptBridge::setBundleURL(std::optional<std::string> url) {
    std::lock_guard guard(lock_);
    bundleURL_ = std::move(url);
}

std::shared_ptr<ViewManager> ScriptBridge::viewManager(const std::string& name) {
    std::lock_guard guard(lock_);
    if (const auto found = viewManagers_.find(name); found != viewManagers_.end()) {
        return found->second;
    }
    auto created = ViewManagerRegistry::shared().create(name);
    if (created) {
        viewManagers_.emplace(name, created);
    }
    return created;
}

std::shared_ptr<NativeView> ScriptBridge::createView(const std::string& viewName) {
    const auto manager = viewManager(viewName);
    if (!manager) {
        return nullptr;
    }
    std::shared_ptr<NativeView> view;
    MainQueue::main().sync([&] { view = manager->createView(); });
    return view;
}

} // namespace vivo
