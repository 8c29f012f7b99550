#include "app/framework/ScriptRuntimeFactory.h"

#include "app/framework/Application.h"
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

// How long the app's end waits for the script thread to come back to its
// queue after the game has stopped.
constexpr std::chrono::seconds kScriptLetGoDeadline{1};

void failLaunch(const std::string& message) {
    std::cerr << "vivo-app: " << message << '\n' << std::flush;
    Application::shared().terminate(1);
}

// The script thread is busy for good: it cannot be joined, and the process
// cannot end the ordinary way (static destructors) under a running engine.
[[noreturn]] void endWithoutTheScript() {
    std::cerr << "vivo-app: the script did not stop; ending without it\n";
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(Application::shared().exitStatus());
}

} // namespace

ScriptRuntimeFactory::ScriptRuntimeFactory(std::shared_ptr<ScriptRuntimeFactoryDelegate> delegate)
    : delegate_(std::move(delegate)) {}

ScriptRuntimeFactory::~ScriptRuntimeFactory() {
    bridge_.reset();
    thread_.reset();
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

void ScriptRuntimeFactory::startScriptRuntime(const std::string& moduleName,
                                              ViewPlacement* placement,
                                              const std::optional<Value>&) {
    registerFacilities();
    thread_ = std::make_unique<ScriptThread>();
    bridge_ = std::make_unique<ScriptBridge>(*thread_);
    Application::shared().addTerminationStep(
        [this](std::function<void()> done) { shutDown(std::move(done)); });

    const auto url = delegate_->sourceURLForBridge(*bridge_);
    const auto path = url ? pathFromFileUrl(*url) : std::nullopt;
    if (!path) {
        failLaunch(url ? "cannot load the script from " + *url
                       : "no script: the app's resources hold no main.jsbundle");
        return;
    }
    auto source = fs::readUtf8(*path);
    if (!source.text) {
        failLaunch("cannot read the script " + *path + ": " + source.error);
        return;
    }
    systemLog("[App] running module " + moduleName + " from " + *url);
    thread_->post([this, placement, script = std::move(*source.text), url = *url] {
        engine_ = std::make_unique<JavaScriptRuntime>(*bridge_, *thread_, placement, std::cout,
                                                      std::cerr);
        engine_->onFailure(
            [policy = std::make_shared<ScriptFailurePolicy>(std::cerr, [](int status) {
                 Application::shared().terminate(status);
             })](const std::string& report, bool afterViewMounted) {
                policy->handle(report, afterViewMounted);
            });
        if (!engine_->evaluate(script, url)) {
            failLaunch("the script " + url + " threw at top level");
        }
    });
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
    MainQueue::main().after(kScriptLetGoDeadline, [tornDown] {
        if (!tornDown->load()) {
            endWithoutTheScript();
        }
    });
}

} // namespace vivo
