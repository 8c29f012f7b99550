/*
 * Runs a callback on a separate thread if the object is still alive when its time is up.
 */
#include "app/framework/EndDeadline.h"

namespace vivo {

EndDeadline::EndDeadline(std::chrono::steady_clock::duration grace, std::function<void()> expired) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    thread_ = std::thread([this, deadline, expired = std::move(expired)] {
        std::unique_lock guard(lock_);
        // False means the time passed with disarmed_ still unset. The lock is released before the
        // callback, so the destructor can set the flag meanwhile.
        if (!wake_.wait_until(guard, deadline, [this] { return disarmed_; })) {
            guard.unlock();
            expired();
        }
    });
}

// If the callback has already begun, the join waits for it to return.
EndDeadline::~EndDeadline() {
    {
        std::lock_guard guard(lock_);
        disarmed_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

} // namespace vivo
