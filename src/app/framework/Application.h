#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vivo {

class AppDelegateBase;

// The running app: its delegate, what it was launched with, and how it ends.
// One per process; its loop is the main queue's.
class Application {
  public:
    static Application& shared();

    // Where the app runs from, and the script's arguments (those after "--").
    void setLaunchArguments(std::string appFolder, std::vector<std::string> scriptArguments);
    std::string appFolder() const;
    std::vector<std::string> scriptArguments() const;

    void setDelegate(std::shared_ptr<AppDelegateBase> delegate);
    std::shared_ptr<AppDelegateBase> delegate() const;

    // A step of the app's end, run on the main thread in the order added; it
    // calls `done` (on any thread) when finished, and the next step follows.
    using TerminationStep = std::function<void(std::function<void()> done)>;
    void addTerminationStep(TerminationStep step);

    // Ends the app with `status`: the termination steps run, then the main
    // loop stops and run() answers the status. Callable from any thread; only
    // the first call counts.
    void terminate(int status);
    bool terminating() const { return terminating_.load(); }
    // The status the first terminate() asked for; 0 before.
    int exitStatus() const { return status_.load(); }

    // Main thread: turns the main loop until the app has ended.
    int run();

  private:
    void runStepsFrom(size_t index);

    mutable std::mutex lock_;
    std::string appFolder_;
    std::vector<std::string> scriptArguments_;
    std::shared_ptr<AppDelegateBase> delegate_;
    std::vector<TerminationStep> steps_;
    std::atomic<bool> terminating_{false};
    std::atomic<int> status_{0};
};

} // namespace vivo
