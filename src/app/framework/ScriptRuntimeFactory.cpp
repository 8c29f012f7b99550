#include "app/framework/ScriptRuntimeFactory.h"

#include "app/framework/Application.h"
#include "app/framework/EndDeadline.h"
#include "app/framework/FileUrl.h"
#include "app/framework/ScriptFailurePolicy.h"
#include "app/framework/UnavailableFacility.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "bridge/js/JavaScriptRuntime.h"
#include "platform/fs/TextFile.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace vivo {

namespace {

// How long the app's end waits, once the game has stopped, for the script
// thread to come back to its queue and for the facilities' threads to finish.
constexpr std::chrono::seconds kLetGoDeadline{1};

void failLaunch(const std::string& message) {
    std::cerr << "vivo-app: " << message << '\n' << std::flush;
    Application::shared().terminate(1);
}

// A thread of the runtime is busy for good: it cannot be joined, and the
// process cannot end the ordinary way (static destructors) under it.
[[noreturn]] void endWithout(const char* what) {
    std::cerr << "vivo-app: " << what << "; ending without it\n";
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(Application::shared().exitStatus());
}

} // namespace

ScriptRuntimeFactory::ScriptRuntimeFactory(std::shared_ptr<ScriptRuntimeFactoryDelegate> delegate)
    : delegate_(std::move(delegate)) {}

ScriptRuntimeFactory::~ScriptRuntimeFactory() {
    // The modules' workers and the script thread are joined here, still
    // under the end's deadline.
    bridge_.reset();
    thread_.reset();
    endDeadline_.reset();
}

void ScriptRuntimeFactory::registerFacilities() const {
    const auto provider = delegate_->dependencyProvider();
    if (!provider) {
        return;
    }
    for (const auto& package : provider->packages()) {
        UnavailableFacility::registerUnlessBuilt(package.module);
    }
    for (const auto& facility : provider->moduleClasses()) {
        UnavailableFacility::registerUnlessBuilt(facility);
    }
}

void ScriptRuntimeFactory::developScript(FailureView showFailure) {
    developing_ = std::move(showFailure);
}

std::optional<ScriptRuntimeFactory::LoadedScript>
ScriptRuntimeFactory::loadScript(const std::function<void(const std::string&)>& fail) {
    const auto url = delegate_->sourceURLForBridge(*bridge_);
    const auto path = url ? pathFromFileUrl(*url) : std::nullopt;
    if (!path) {
        fail(url ? "cannot load the script from " + *url
                 : "no script: the app's resources hold no main.jsbundle");
        return std::nullopt;
    }
    auto source = fs::readUtf8(*path);
    if (!source.text) {
        fail("cannot read the script " + *path + ": " + source.error);
        return std::nullopt;
    }
    // The bundler's map beside the script puts stacks at the author's places.
    auto sourceMap = fs::readUtf8(*path + ".map");
    return LoadedScript{*url, std::move(*source.text), std::move(sourceMap.text)};
}

void ScriptRuntimeFactory::makeEngine(const LoadedScript& script) {
    engine_ =
        std::make_unique<JavaScriptRuntime>(*bridge_, *thread_, placement_, std::cout, std::cerr);
    if (script.sourceMap) {
        engine_->addSourceMap(script.url, *script.sourceMap);
    }
    if (developing_) {
        engine_->onFailure([show = developing_](const std::string& report, bool) { show(report); });
        engine_->onEvaluationFailure(developing_);
        return;
    }
    engine_->onFailure([policy = std::make_shared<ScriptFailurePolicy>(std::cerr, [](int status) {
                            Application::shared().terminate(status);
                        })](const std::string& report, bool afterViewMounted) {
        policy->handle(report, afterViewMounted);
    });
}

void ScriptRuntimeFactory::startScriptRuntime(const std::string& moduleName,
                                              ViewPlacement* placement,
                                              const std::optional<Value>&) {
    registerFacilities();
    thread_ = std::make_unique<ScriptThread>();
    bridge_ = std::make_unique<ScriptBridge>(*thread_);
    placement_ = placement;
    Application::shared().addTerminationStep(
        [this](std::function<void()> done) { shutDown(std::move(done)); });
    if (developing_) {
        return;
    }
    auto script = loadScript(failLaunch);
    if (!script) {
        return;
    }
    systemLog("[App] running module " + moduleName + " from " + script->url);
    thread_->post([this, script = std::move(*script)] {
        makeEngine(script);
        if (!engine_->evaluate(script.text, script.url)) {
            failLaunch("the script " + script.url + " threw at top level");
        }
    });
}

bool ScriptRuntimeFactory::reloadScript() {
    if (!developing_ || !bridge_ || Application::shared().terminating()) {
        return false;
    }
    auto script = loadScript(developing_);
    if (!script) {
        return false;
    }
    thread_->post([this, script = std::move(*script)] {
        // One task: every event reaches either the old engine or the new one.
        std::string handedOver;
        if (engine_) {
            handedOver = engine_->handOverListeners();
            engine_->unmountViews();
            engine_.reset();
        }
        makeEngine(script);
        engine_->inheritListeners(handedOver);
        engine_->evaluate(script.text, script.url);
    });
    return true;
}

void ScriptRuntimeFactory::shutDown(std::function<void()> done) {
    if (!bridge_) {
        done();
        return;
    }
    // A game stops here and scans its saves; the events it sends go through
    // the main queue to the script thread, so the teardown queues behind them.
    bridge_->invalidateModules();
    auto tornDown = std::make_shared<std::atomic<bool>>(false);
    MainQueue::main().async([this, done = std::move(done), tornDown] {
        thread_->post([this, done, tornDown] {
            tornDown->store(true);
            engine_.reset();
            // Nothing calls any more: what the script queued still runs, while
            // the main loop turns for calls that wait for it.
            bridge_->finishMethodQueues();
            done();
        });
    });
    // From here on nothing the end waits for may hold it: neither the script
    // thread nor a facility's worker, nor the joins of them that follow.
    endDeadline_ = std::make_unique<EndDeadline>(kLetGoDeadline, [tornDown] {
        endWithout(tornDown->load() ? "a facility did not finish its work"
                                    : "the script did not stop");
    });
}

} // namespace vivo
