#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vivo {

// A first-in first-out queue of tasks that one thread runs. Other threads post
// to it; once closed it drops new tasks and whatever was still waiting.
class TaskQueue {
  public:
    using Task = std::function<void()>;

    void post(Task task);
    void close();

    // Runs tasks on the calling thread until the queue is closed; that thread
    // becomes the queue's own.
    void run();
    // On the queue's own thread, from inside a task: runs further tasks until
    // `done` answers true (checked after each one) or the timeout passes, and
    // answers whether `done` became true.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    bool isCurrent() const;

  private:
    // Waits for the next task until `deadline`; empty when closed or timed out.
    Task next(std::chrono::steady_clock::time_point deadline);

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool closed_ = false;
    std::thread::id owner_;
};

} // namespace vivo
