/*
 * Holds the process-wide app state behind one lock and ends the app through a chain of termination
 * steps on the main queue. terminate() starts the chain, each step's done callback queues the
 * next, and the last stops the loop so that run() returns.
 */
#include "app/framework/Application.h"

#include "platform/loop/MainQueue.h"

namespace vivo {

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::setLaunchArguments(std::string appFolder,
                                     std::vector<std::string> scriptArguments) {
    std::lock_guard guard(lock_);
    appFolder_ = std::move(appFolder);
    scriptArguments_ = std::move(scriptArguments);
}

std::string Application::appFolder() const {
    std::lock_guard guard(lock_);
    return appFolder_;
}

std::vector<std::string> Application::scriptArguments() const {
    std::lock_guard guard(lock_);
    return scriptArguments_;
}

void Application::setDelegate(std::shared_ptr<AppDelegateBase> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<AppDelegateBase> Application::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_;
}

void Application::addTerminationStep(TerminationStep step) {
    std::lock_guard guard(lock_);
    steps_.push_back(std::move(step));
}

void Application::terminate(int status) {
    if (terminating_.exchange(true)) {
        return;
    }
    // Stored before the steps are queued, so run() finds it when the loop stops.
    status_ = status;
    MainQueue::main().async([this] { runStepsFrom(0); });
}

void Application::runStepsFrom(size_t index) {
    TerminationStep step;
    {
        std::lock_guard guard(lock_);
        if (index < steps_.size()) {
            // Copied so that the step runs without the lock, which it may need itself, for
            // instance to add another step.
            step = steps_[index];
        }
    }
    if (!step) {
        MainQueue::main().stop();
        return;
    }
    // A step that never calls done keeps the loop running.
    step([this, index] { MainQueue::main().async([this, index] { runStepsFrom(index + 1); }); });
}

int Application::run() {
    MainQueue::main().run();
    return status_.load();
}

} // namespace vivo
