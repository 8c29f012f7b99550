#include "app/facilities/shared/SerialWorker.h"

namespace vivo {

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        if (!stopping_) {
            tasks_.push_back(std::move(task));
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { drain(); });
            }
            wake_.notify_one();
            return;
        }
    }
    task();
}

void SerialWorker::stop() {
    std::thread thread;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        thread = std::move(thread_);
        wake_.notify_one();
    }
    if (!thread.joinable()) {
        return;
    }
    // The last owner may let go from a task: the thread then ends by itself.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

void SerialWorker::drain() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) {
            return;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        guard.unlock();
        task();
        guard.lock();
    }
}

} // namespace vivo
