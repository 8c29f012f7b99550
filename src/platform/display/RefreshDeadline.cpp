/*
 * Tracks one absolute deadline in integer nanoseconds for a millisecond timer.
 */
#include "platform/display/RefreshDeadline.h"

namespace vivo {

RefreshDeadline::RefreshDeadline(uint64_t periodNs, uint64_t nowNs)
    : periodNs_(periodNs), deadlineNs_(nowNs + periodNs) {}

uint64_t RefreshDeadline::periodFor(double preferredRate) {
    const double rate = preferredRate > 0 ? preferredRate : 60.0;
    return static_cast<uint64_t>(1e9 / rate);
}

uint64_t RefreshDeadline::waitMs(uint64_t nowNs) const {
    const uint64_t waitNs = deadlineNs_ > nowNs ? deadlineNs_ - nowNs : 0;
    return (waitNs + 999'999) / 1'000'000;
}

void RefreshDeadline::fired(uint64_t nowNs) {
    deadlineNs_ += periodNs_;
    // With a 10 ms period and a deadline of 100, firing at 125 gives 110; 120 is before 125, so it
    // restarts at 135.
    if (deadlineNs_ + periodNs_ < nowNs) {
        deadlineNs_ = nowNs + periodNs_;
    }
}

} // namespace vivo
