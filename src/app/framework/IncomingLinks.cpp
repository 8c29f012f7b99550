/*
 * Passes links from the thread that delivers them to a receiver, or keeps them until there is one.
 * Each link first reserves a share of a fixed budget, and the token for that share travels with it
 * through the waiting list and the receiver. Receivers are called with lock_ released, so they may
 * call back into this object.
 */
#include "app/framework/IncomingLinks.h"

#include "platform/log/SystemLog.h"

namespace vivo {

// Has its own lock, because tokens can be released on any thread and after the IncomingLinks
// object is gone.
struct IncomingLinks::Budget {
    std::mutex lock;
    size_t links = 0;
    size_t bytes = 0;
    bool refusing = false;
};

IncomingLinks::IncomingLinks() : budget_(std::make_shared<Budget>()) {}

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

std::optional<IncomingLinks::InFlight> IncomingLinks::reserve(size_t bytes) {
    bool firstRefusal = false;
    {
        std::lock_guard guard(budget_->lock);
        // Subtracting avoids an overflow in the sum, and the held bytes never exceed the limit:
        // with 1,000,000 held, a link of up to 48,576 bytes still fits.
        if (budget_->links < kMaxInFlight && bytes <= kMaxInFlightBytes - budget_->bytes) {
            ++budget_->links;
            budget_->bytes += bytes;
            // The token points to nothing, yet its deleter still runs when the last copy goes, and
            // that gives the share back. Test a token by its use count, not by its pointer.
            return InFlight(nullptr, [budget = budget_, bytes](const void*) {
                std::lock_guard guard(budget->lock);
                --budget->links;
                budget->bytes -= bytes;
                // The next refusal is logged again only after everything in flight is done, so a
                // long jam writes one line.
                if (budget->links == 0) {
                    budget->refusing = false;
                }
            });
        }
        firstRefusal = !budget_->refusing;
        budget_->refusing = true;
    }
    if (firstRefusal) {
        systemLog("links refused: " + std::to_string(kMaxInFlight) + " links or " +
                  std::to_string(kMaxInFlightBytes) + " bytes already wait for the script");
    }
    return std::nullopt;
}

bool IncomingLinks::deliver(const std::string& url) {
    auto inFlight = reserve(url.size());
    if (!inFlight) {
        return false;
    }
    Receiver receiver;
    {
        std::lock_guard guard(lock_);
        if (!receiver_) {
            waiting_.emplace_back(url, std::move(*inFlight));
            return true;
        }
        receiver = receiver_;
    }
    receiver(url, std::move(*inFlight));
    return true;
}

// The waiting links are taken out under the lock and handed over after it is released, oldest
// first.
void IncomingLinks::setReceiver(Receiver receiver) {
    std::vector<std::pair<std::string, InFlight>> waiting;
    {
        std::lock_guard guard(lock_);
        receiver_ = receiver;
        waiting.swap(waiting_);
    }
    for (auto& [url, inFlight] : waiting) {
        receiver(url, std::move(inFlight));
    }
}

void IncomingLinks::clearReceiver() {
    std::lock_guard guard(lock_);
    receiver_ = nullptr;
}

} // namespace vivo
