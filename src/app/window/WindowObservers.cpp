/*
 * Keeps one process-wide list of weakly held observers and notifies them. forEach turns the live
 * entries into strong references under the lock and calls them from that copy, so an observer
 * added during a round first hears the next one.
 */
#include "app/window/WindowObservers.h"

namespace vivo {

WindowObservers& WindowObservers::shared() {
    static WindowObservers observers;
    return observers;
}

void WindowObservers::add(std::weak_ptr<WindowObserver> observer) {
    std::lock_guard guard(lock_);
    observers_.push_back(std::move(observer));
}

void WindowObservers::forEach(const std::function<void(WindowObserver&)>& notify) {
    std::vector<std::shared_ptr<WindowObserver>> live;
    {
        std::lock_guard guard(lock_);
        std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
        for (const auto& observer : observers_) {
            // The last owner may let go between the purge above and this line, so lock() can still
            // come back empty.
            if (auto held = observer.lock()) {
                live.push_back(std::move(held));
            }
        }
    }
    // Outside the lock: an observer may sign up another one.
    for (const auto& observer : live) {
        notify(*observer);
    }
}

} // namespace vivo
