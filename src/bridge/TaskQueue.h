#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace vivo {

// A first-in first-out queue of tasks that one thread runs. Other threads post
// to it; once closed it drops new tasks and whatever was still waiting, and
// once finished it drops new tasks but runs those already queued first.
// Delayed tasks join the queue when their deadline has passed, earliest
// deadline first and in posting order for equal deadlines.
class TaskQueue {
  public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    // Names a delayed task, so that it can be cancelled before its deadline.
    struct DelayedTicket {
        Clock::time_point deadline;
        uint64_t sequence = 0;
    };

    void post(Task task);
    DelayedTicket postAt(Clock::time_point deadline, Task task);
    DelayedTicket postAfter(std::chrono::milliseconds delay, Task task);
    // Drops the delayed task and what it holds at once, so a far deadline
    // does not keep it alive. A task that became due or ran is left alone.
    void cancel(const DelayedTicket& ticket);
    void close();
    // Like close(), except that run() returns only after the tasks already
    // queued (not the delayed ones) have run.
    void finish();

    // Runs tasks on the calling thread until the queue is closed; that thread
    // becomes the queue's own.
    void run();
    // On the queue's own thread, from inside a task: runs further tasks until
    // `done` answers true (checked after each one) or the timeout passes, and
    // answers whether `done` became true.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    bool isCurrent() const;

  private:
    struct Delayed {
        Clock::time_point deadline;
        uint64_t sequence;
        // Mutable so the task can be moved out of the set before it is erased.
        mutable Task task;

        bool operator<(const Delayed& other) const {
            return deadline != other.deadline ? deadline < other.deadline
                                              : sequence < other.sequence;
        }
    };

    // Waits for the next task until `deadline`; empty when closed or timed out.
    Task next(Clock::time_point deadline);
    // Without the lock: returns once something was posted after `seen` posts,
    // or at `until`.
    void awaitPostUntil(uint64_t seen, Clock::time_point until) const;
    // With the lock held: moves the delayed tasks that are due to the queue.
    void admitDueTasks(Clock::time_point now);

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::set<Delayed> delayed_;
    uint64_t nextSequence_ = 0;
    // Counts posts (and the close), written under the lock, read without it.
    std::atomic<uint64_t> posts_{0};
    bool closed_ = false;
    bool finishing_ = false;
    std::thread::id owner_;
};

} // namespace vivo
