#include "CoreWatchdog.h"

#include "runtime/CoreCallProgress.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

// Past this a limit would overflow the clock's arithmetic; nothing runs that long.
constexpr std::chrono::seconds kLongestLimit = std::chrono::hours(24 * 366 * 100);

CoreWatchdog::CoreWatchdog(std::chrono::seconds limit, std::ostream& err)
    : limit_(std::min(limit, kLongestLimit)), err_(err) {
    if (limit_.count() > 0) {
        watcher_ = std::thread([this] { watch(); });
    }
}

CoreWatchdog::~CoreWatchdog() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    wake_.notify_one();
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

void CoreWatchdog::watch() {
    using Clock = std::chrono::steady_clock;
    // Looks often enough to give up soon after the limit, seldom enough to cost nothing.
    const auto interval = std::clamp<Clock::duration>(limit_ / 8, std::chrono::milliseconds(10),
                                                      std::chrono::seconds(1));
    uint64_t steps = vivo::CoreCallProgress::steps();
    auto unchangedSince = Clock::now();
    std::unique_lock guard(lock_);
    while (!wake_.wait_for(guard, interval, [this] { return ending_; })) {
        const auto now = Clock::now();
        const uint64_t seen = vivo::CoreCallProgress::steps();
        if (seen != steps) {
            steps = seen;
            unchangedSince = now;
            continue;
        }
        // Between calls the host is idle, not stuck.
        const char* call = vivo::CoreCallProgress::current();
        if (call != nullptr && now - unchangedSince >= limit_) {
            err_ << "vivo-run: the core has not returned from " << call << " for " << limit_.count()
                 << " s; giving up\n"
                 << std::flush;
            std::_Exit(3);
        }
    }
}
