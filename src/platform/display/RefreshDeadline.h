#pragma once

#include <cstdint>

namespace vivo {

// When the next display refresh is due, for a timer that counts whole
// milliseconds. Each wait aims at an absolute deadline that advances by
// exactly one period, so ticks may come up to 1 ms late but never drift.
// Each period's frame is made at its end, or earlier when input comes
// within it; either way one frame a period, so the game keeps its speed.
// Times are nanoseconds on any monotonic clock the caller chooses.
class RefreshDeadline {
  public:
    RefreshDeadline(uint64_t periodNs, uint64_t nowNs);

    // Nanoseconds between refreshes for a preferred rate (60 Hz when none).
    static uint64_t periodFor(double preferredRate);

    // Whole milliseconds to wait from now, rounded up so a timer never fires early.
    uint64_t waitMs(uint64_t nowNs) const;

    // A refresh fired at now: aim at the next one. After a stall longer than
    // a period the missed refreshes are skipped instead of burst.
    void fired(uint64_t nowNs);

    // Whether a refresh may fire now, before its deadline: only within the
    // period that the deadline ends, since an early refresh has already
    // moved the deadline on to the next period.
    bool mayFireEarly(uint64_t nowNs) const { return nowNs + periodNs_ >= deadlineNs_; }

    uint64_t deadline() const { return deadlineNs_; }

  private:
    uint64_t periodNs_;
    uint64_t deadlineNs_;
};

} // namespace vivo
