#include "bridge/TaskQueue.h"

#include <algorithm>
#include <stdexcept>

namespace vivo {

void TaskQueue::post(Task task) {
    {
        std::lock_guard guard(lock_);
        if (closed_ || finishing_) {
            return;
        }
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskQueue::postAt(Clock::time_point deadline, Task task) {
    {
        std::lock_guard guard(lock_);
        if (closed_ || finishing_) {
            return;
        }
        delayed_.insert(Delayed{deadline, nextSequence_++, std::move(task)});
    }
    // The runner may be waiting for a later deadline than this one.
    wake_.notify_one();
}

void TaskQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    postAt(Clock::now() + delay, std::move(task));
}

void TaskQueue::close() {
    std::deque<Task> dropped;
    std::set<Delayed> droppedDelayed;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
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
        if (!task) {
            return done();
        }
        task();
    }
    return true;
}

bool TaskQueue::isCurrent() const {
    std::lock_guard guard(lock_);
    return owner_ == std::this_thread::get_id();
}

void TaskQueue::admitDueTasks(Clock::time_point now) {
    while (!delayed_.empty() && delayed_.begin()->deadline <= now) {
        tasks_.push_back(std::move(delayed_.begin()->task));
        delayed_.erase(delayed_.begin());
    }
}

TaskQueue::Task TaskQueue::next(Clock::time_point deadline) {
    std::unique_lock guard(lock_);
    while (!closed_) {
        admitDueTasks(Clock::now());
        if (!tasks_.empty()) {
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            return task;
        }
        if (finishing_) {
            closed_ = true;
            return {};
        }
        if (Clock::now() >= deadline) {
            return {};
        }
        const auto wakeAt =
            delayed_.empty() ? deadline : std::min(deadline, delayed_.begin()->deadline);
        if (wakeAt == Clock::time_point::max()) {
            wake_.wait(guard);
        } else {
            wake_.wait_until(guard, wakeAt);
        }
    }
    return {};
}

} // namespace vivo
