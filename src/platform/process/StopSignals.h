#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vivo {

// SIGINT and SIGTERM ask the process to end early: it stops the run cleanly
// and exits with 128 + the signal. A second one ends the process at once, for
// a run that cannot be stopped.
class StopSignals {
  public:
    // Blocks both signals in the calling thread; every thread it starts later
    // inherits the block, so only the waiting thread below ever takes them.
    // Call before any other thread exists.
    static void blockInThisAndLaterThreads();

    // Waits for the signals on a thread of its own and calls `requested` there
    // with the first.
    explicit StopSignals(std::function<void(int signal)> requested);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal received; 0 while none came.
    const std::atomic<int>& received() const { return received_; }

  private:
    void wait();

    std::function<void(int signal)> requested_;
    std::atomic<int> received_{0};
    std::atomic<bool> ending_{false};
    std::thread waiter_;
};

} // namespace vivo
