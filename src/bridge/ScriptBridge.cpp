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

namespace {

// Runs one call of the script's; arguments that do not fit are rejections.
void invokeMethod(NativeModule& module, const std::string& moduleName,
                  const std::string& methodName, const Value& arguments, const Promise& promise) {
    if (!arguments.is_array()) {
        promise.reject("E_INVALID_ARGUMENT",
                       moduleName + "." + methodName + ": arguments must be an array");
        return;
    }
    try {
        module.invoke(methodName, arguments, promise);
    } catch (const ArgumentError& error) {
        promise.reject("E_INVALID_ARGUMENT", moduleName + "." + methodName + ": " + error.what());
    }
}

void rejectUnknownModule(const std::string& moduleName, const Promise& promise) {
    promise.reject("E_UNKNOWN_MODULE", "No native module named " + moduleName);
}

} // namespace

ScriptBridge::ScriptBridge(ScriptThread& thread)
    : thread_(thread), delivery_(std::make_shared<EventDelivery>()) {}

ScriptBridge::~ScriptBridge() {
    finishMethodQueues();
    std::lock_guard guard(lock_);
    for (const auto& [name, entry] : modules_) {
        if (auto emitter = std::dynamic_pointer_cast<EventEmitter>(entry.module)) {
            emitter->setEventSink(nullptr);
        }
    }
}

std::shared_ptr<NativeModule> ScriptBridge::module(const std::string& name) {
    const auto found = entry(name);
    return found ? found->module : nullptr;
}

std::optional<ScriptBridge::ModuleEntry> ScriptBridge::entry(const std::string& name) {
    {
        std::lock_guard guard(lock_);
        if (const auto found = modules_.find(name); found != modules_.end()) {
            return found->second;
        }
    }
    // Created outside the lock: creation and setup may wait for the main
    // thread, which may itself be asking the bridge for something.
    auto created = createModule(name);
    if (!created) {
        return std::nullopt;
    }
    std::lock_guard guard(lock_);
    // Two first uses at once keep the module that got here first.
    const auto [found, added] = modules_.try_emplace(name, ModuleEntry{created, nullptr});
    if (added) {
        found->second.methods = std::make_shared<MethodQueue>();
    }
    return found->second;
}

std::shared_ptr<NativeModule> ScriptBridge::createModule(const std::string& name) {
    // A module set up on the main queue is made on the main thread too (see
    // ModuleRegistration); others are made here, so their first use does not
    // wait for a busy main thread.
    auto created = ModuleRegistry::shared().create(name);
    if (!created) {
        return nullptr;
    }
    if (auto emitter = std::dynamic_pointer_cast<EventEmitter>(created)) {
        emitter->setEventSink([queue = thread_.queue(), delivery = delivery_,
                               moduleName = name](const std::string& eventName, const Value& body,
                                                  std::shared_ptr<const void> heldUntilHandled) {
            queue->post(
                [delivery, event = ScriptEvent{moduleName, eventName, body},
                 heldUntilHandled = std::move(heldUntilHandled)] { delivery->deliver(event); });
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
    // However and wherever the module settles, the answer is a task of the
    // script thread: the script's own queue decides what runs next.
    const Promise promise(
        [queue = thread_.queue(), completion = std::move(completion)](PromiseResult result) {
            queue->post([completion, result = std::move(result)]() mutable {
                completion(std::move(result));
            });
        });
    const auto target = entry(moduleName);
    if (!target) {
        rejectUnknownModule(moduleName, promise);
        return;
    }
    target->methods->post(
        [module = target->module, moduleName, methodName, arguments = std::move(arguments),
         promise] { invokeMethod(*module, moduleName, methodName, arguments, promise); });
}

std::optional<PromiseResult> ScriptBridge::callSync(const std::string& moduleName,
                                                    const std::string& methodName,
                                                    const Value& arguments) {
    // Shared with the promise: a method that settles later, from another
    // thread, must not write into this call's frame.
    struct Answer {
        std::mutex lock;
        std::optional<PromiseResult> result;
    };
    auto answer = std::make_shared<Answer>();
    const Promise promise([answer](PromiseResult result) {
        std::lock_guard guard(answer->lock);
        answer->result = std::move(result);
    });
    const auto target = module(moduleName);
    if (!target) {
        rejectUnknownModule(moduleName, promise);
    } else {
        invokeMethod(*target, moduleName, methodName, arguments, promise);
    }
    std::lock_guard guard(answer->lock);
    return answer->result;
}

void ScriptBridge::setEventListener(ScriptEventListener listener) {
    std::lock_guard guard(delivery_->lock);
    delivery_->listener = std::move(listener);
}

void ScriptBridge::invalidateModules() {
    std::vector<std::shared_ptr<NativeModule>> created;
    {
        std::lock_guard guard(lock_);
        for (const auto& [name, entry] : modules_) {
            created.push_back(entry.module);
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

void ScriptBridge::finishMethodQueues() {
    std::vector<std::shared_ptr<MethodQueue>> queues;
    {
        std::lock_guard guard(lock_);
        for (const auto& [name, entry] : modules_) {
            queues.push_back(entry.methods);
        }
    }
    // Outside the lock: a call still running may ask the bridge for a module.
    for (const auto& queue : queues) {
        queue->finish();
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
    std::shared_ptr<NativeView> view;
    // The view manager is made on the main thread, like the views it makes.
    MainQueue::main().sync([&] {
        if (const auto manager = viewManager(viewName)) {
            view = manager->createView();
        }
    });
    return view;
}

} // namespace vivo
