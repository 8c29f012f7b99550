#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vivo {

// Calls `expired` once `grace` has passed, unless the deadline is dropped
// first. It waits on a thread of its own, so a main thread held in a join of
// a thread that never ends (a busy script, a facility's stuck worker) cannot
// hold it off.
class EndDeadline {
  public:
    EndDeadline(std::chrono::steady_clock::duration grace, std::function<void()> expired);
    // Disarms the deadline and joins its thread.
    ~EndDeadline();
    EndDeadline(const EndDeadline&) = delete;
    EndDeadline& operator=(const EndDeadline&) = delete;

  private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    std::thread thread_;
};

} // namespace vivo
