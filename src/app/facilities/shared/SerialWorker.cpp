/*
 * Runs posted tasks on one thread: post queues and wakes, drain takes tasks off the front, and
 * stop lets drain end once the queue is empty. lock_ guards the queue and both flags.
 */
#include "app/facilities/shared/SerialWorker.h"

namespace vivo {

SerialWorker::~SerialWorker() {
    stop();
    if (!thread_.joinable()) {
        return;
    }
    // The last owner may let go from a task: the thread then ends by itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        if (!stopping_ || draining_) {
            tasks_.push_back(std::move(task));
            if (!thread_.joinable()) {
                draining_ = true;
                thread_ = std::thread([this] { drain(); });
            }
            wake_.notify_one();
            return;
        }
    }
    // Reached once drain has ended, or when stop came before any task; the lock is already
    // released, so the task may post again.
    task();
}

void SerialWorker::stop() {
    std::lock_guard guard(lock_);
    stopping_ = true;
    wake_.notify_one();
}

void SerialWorker::drain() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) {
            draining_ = false;
            return;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked while the task runs, so posting meanwhile does not block.
        guard.unlock();
        task();
        guard.lock();
    }
}

} // namespace vivo
