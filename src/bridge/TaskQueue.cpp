#include "bridge/TaskQueue.h"

#include <stdexcept>

namespace vivo {

void TaskQueue::post(Task task) {
    {
        std::lock_guard guard(lock_);
        if (closed_) {
            return;
        }
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskQueue::close() {
    std::deque<Task> dropped;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        dropped.swap(tasks_);
    }
    wake_.notify_all();
    // `dropped` releases what the tasks held outside the lock.
}

void TaskQueue::run() {
    {
        std::lock_guard guard(lock_);
        owner_ = std::this_thread::get_id();
    }
    while (auto task = next(std::chrono::steady_clock::time_point::max())) {
        task();
    }
}

bool TaskQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (!isCurrent()) {
        throw std::logic_error("TaskQueue::runUntil runs only on the queue's own thread");
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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

TaskQueue::Task TaskQueue::next(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(lock_);
    wake_.wait_until(guard, deadline, [this] { return closed_ || !tasks_.empty(); });
    if (closed_ || tasks_.empty()) {
        return {};
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

} // namespace vivo
