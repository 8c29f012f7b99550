/*
 * Hands tasks from posting threads to the one thread looping in run(). Ready tasks wait in a deque
 * and delayed ones in a set sorted by deadline; next() moves the due ones to the back of the
 * deque, then gives out its front. Both run() and runUntil() draw on next() and execute the task
 * with the mutex free, so a task may itself post, cancel or close.
 */
#include "bridge/TaskQueue.h"

#include <algorithm>
#include <stdexcept>

namespace vivo {

namespace {

// An answer or the next call of a chain often follows within microseconds:
// watching for it that long before sleeping spares a wake-up through the
// kernel on each hop between threads.
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(50);

} // namespace

void TaskQueue::post(Task task) {
    {
        std::lock_guard guard(lock_);
        if (closed_ || finishing_) {
            return;
        }
        tasks_.push_back(std::move(task));
        ++posts_;
    }
    wake_.notify_one();
}

TaskQueue::DelayedTicket TaskQueue::postAt(Clock::time_point deadline, Task task) {
    DelayedTicket ticket{deadline, 0};
    {
        std::lock_guard guard(lock_);
        // A refused ticket keeps sequence 0, which a real one can have too; cancelling it is
        // harmless because close() and finish() have emptied `delayed_`.
        if (closed_ || finishing_) {
            return ticket;
        }
        ticket.sequence = nextSequence_++;
        delayed_.insert(Delayed{deadline, ticket.sequence, std::move(task)});
        ++posts_;
    }
    // The runner may be waiting for a later deadline than this one.
    wake_.notify_one();
    return ticket;
}

TaskQueue::DelayedTicket TaskQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    return postAt(Clock::now() + delay, std::move(task));
}

void TaskQueue::cancel(const DelayedTicket& ticket) {
    Task dropped;
    {
        std::lock_guard guard(lock_);
        // Ordering ignores the task, so a probe with a null one finds the entry.
        const auto found = delayed_.find(Delayed{ticket.deadline, ticket.sequence, nullptr});
        if (found == delayed_.end()) {
            return;
        }
        dropped = std::move(found->task);
        delayed_.erase(found);
    }
    // `dropped` releases what the task held outside the lock.
}

void TaskQueue::close() {
    std::deque<Task> dropped;
    std::set<Delayed> droppedDelayed;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        // Changes the count so that a runner spinning in awaitPostUntil() stops at once.
        ++posts_;
        dropped.swap(tasks_);
        droppedDelayed.swap(delayed_);
    }
    wake_.notify_all();
    // `dropped` releases what the tasks held outside the lock.
}

void TaskQueue::finish() {
    std::set<Delayed> droppedDelayed;
    {
        std::lock_guard guard(lock_);
        finishing_ = true;
        ++posts_;
        droppedDelayed.swap(delayed_);
    }
    wake_.notify_all();
}

void TaskQueue::run() {
    {
        std::lock_guard guard(lock_);
        owner_ = std::this_thread::get_id();
    }
    while (auto task = next(Clock::time_point::max())) {
        task();
    }
}

bool TaskQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (!isCurrent()) {
        throw std::logic_error("TaskQueue::runUntil runs only on the queue's own thread");
    }
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        auto task = next(deadline);
        // Timed out or closed; another thread may have made `done` true during the wait, so it is
        // asked once more.
        if (!task) {
            return done();
        }
        task();
    }
    return true;
}

bool TaskQueue::isCurrent() const {
    std::lock_guard guard(lock_);
    // Until run() sets it, `owner_` matches no thread.
    return owner_ == std::this_thread::get_id();
}

void TaskQueue::admitDueTasks(Clock::time_point now) {
    // With deadlines 10, 10 and 25 at time 20, the first two move in posting order and the third
    // stays.
    while (!delayed_.empty() && delayed_.begin()->deadline <= now) {
        tasks_.push_back(std::move(delayed_.begin()->task));
        delayed_.erase(delayed_.begin());
    }
}

void TaskQueue::awaitPostUntil(uint64_t seen, Clock::time_point until) const {
    while (posts_.load() == seen && Clock::now() < until) {
        std::this_thread::yield();
    }
}

TaskQueue::Task TaskQueue::next(Clock::time_point deadline) {
    std::unique_lock guard(lock_);
    bool spun = false;
    while (!closed_) {
        admitDueTasks(Clock::now());
        if (!tasks_.empty()) {
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            return task;
        }
        // Reached only with the deque drained, so finishing now becomes closed.
        if (finishing_) {
            closed_ = true;
            return {};
        }
        const auto now = Clock::now();
        // Tested after the deque, so a ready task is given out even past the deadline.
        if (now >= deadline) {
            return {};
        }
        const auto wakeAt =
            delayed_.empty() ? deadline : std::min(deadline, delayed_.begin()->deadline);
        // Spins once per call, unlocked so that posters can get in. `seen` is read under the lock,
        // so no later post is missed, and `continue` checks everything afresh before sleeping.
        if (!spun) {
            spun = true;
            const uint64_t seen = posts_.load();
            guard.unlock();
            awaitPostUntil(seen, std::min(wakeAt, now + kSpinBeforeSleeping));
            guard.lock();
            continue;
        }
        if (wakeAt == Clock::time_point::max()) {
            wake_.wait(guard);
        } else {
            wake_.wait_until(guard, wakeAt);
        }
    }
    return {};
}

} // namespace vivo
