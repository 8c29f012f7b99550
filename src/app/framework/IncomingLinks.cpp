#include "app/framework/IncomingLinks.h"

namespace vivo {

IncomingLinks& IncomingLinks::shared() {
    static IncomingLinks links;
    return links;
}

void IncomingLinks::setInitialURL(std::optional<std::string> url) {
    std::lock_guard guard(lock_);
    initialURL_ = std::move(url);
}

std::optional<std::string> IncomingLinks::initialURL() const {
    std::lock_guard guard(lock_);
    return initialURL_;
}

bool IncomingLinks::deliver(const std::string& url) {
    Receiver receiver;
    {
        std::lock_guard guard(lock_);
        if (!receiver_) {
            if (waiting_.size() >= kMaxWaiting) {
                return false;
            }
            waiting_.push_back(url);
            return true;
        }
        receiver = receiver_;
    }
    receiver(url);
    return true;
}

void IncomingLinks::setReceiver(Receiver receiver) {
    std::vector<std::string> waiting;
    {
        std::lock_guard guard(lock_);
        receiver_ = receiver;
        waiting.swap(waiting_);
    }
    for (const auto& url : waiting) {
        receiver(url);
    }
}

void IncomingLinks::clearReceiver() {
    std::lock_guard guard(lock_);
    receiver_ = nullptr;
}

} // namespace vivo
