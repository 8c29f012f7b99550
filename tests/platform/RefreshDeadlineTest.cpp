#include "platform/display/RefreshDeadline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using vivo::RefreshDeadline;

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kPeriod60Hz = 16'666'666;

// A millisecond timer on a simulated clock: it fires after the whole
// milliseconds asked for, plus whatever lateness the table gives each firing.
struct SimulatedTimer {
    uint64_t now = 5 * kMs; // not zero, so nothing leans on a zero start

    std::vector<uint64_t> run(RefreshDeadline& deadline, int ticks, uint64_t lateness) {
        std::vector<uint64_t> tickTimes;
        for (int i = 0; i < ticks; ++i) {
            now += deadline.waitMs(now) * kMs + lateness;
            deadline.fired(now);
            tickTimes.push_back(now);
        }
        return tickTimes;
    }
};

TEST(RefreshDeadline, PeriodComesFromThePreferredRate) {
    EXPECT_EQ(RefreshDeadline::periodFor(60.0), kPeriod60Hz);
    EXPECT_EQ(RefreshDeadline::periodFor(30.0), 33'333'333u);
    EXPECT_EQ(RefreshDeadline::periodFor(0.0), kPeriod60Hz);
    EXPECT_EQ(RefreshDeadline::periodFor(-5.0), kPeriod60Hz);
}

TEST(RefreshDeadline, WaitsRoundUpSoTicksAreNeverEarly) {
    RefreshDeadline deadline(kPeriod60Hz, 0);
    EXPECT_EQ(deadline.waitMs(0), 17u);
    EXPECT_EQ(deadline.waitMs(16 * kMs), 1u);
    EXPECT_EQ(deadline.waitMs(kPeriod60Hz), 0u);
    EXPECT_EQ(deadline.waitMs(kPeriod60Hz + 3 * kMs), 0u);
}

// Whole-millisecond repeating timers would give 1920 ms (16 ms) or 2040 ms
// (17 ms) for 120 ticks at 60 Hz; deadlines keep the 120th tick at 2 s, no
// more than one millisecond plus the timer's own lateness behind.
TEST(RefreshDeadline, SixtyHertzDoesNotDriftWhateverTheTimerLateness) {
    const uint64_t latenesses[] = {0, 100'000, 700'000, 2 * kMs};
    for (const uint64_t lateness : latenesses) {
        SCOPED_TRACE(lateness);
        SimulatedTimer timer;
        const uint64_t began = timer.now;
        RefreshDeadline deadline(kPeriod60Hz, began);
        const auto ticks = timer.run(deadline, 120, lateness);
        const uint64_t elapsed = ticks.back() - began;
        EXPECT_GE(elapsed, 120 * kPeriod60Hz);
        EXPECT_LE(elapsed, 120 * kPeriod60Hz + kMs + lateness);
    }
}

TEST(RefreshDeadline, AStallSkipsTheMissedRefreshesInsteadOfBursting) {
    SimulatedTimer timer;
    RefreshDeadline deadline(kPeriod60Hz, timer.now);
    timer.run(deadline, 3, 0);

    timer.now += 250 * kMs; // the main thread was busy for 15 refreshes
    deadline.fired(timer.now);
    EXPECT_EQ(deadline.deadline(), timer.now + kPeriod60Hz);

    const uint64_t stalledAt = timer.now;
    const auto after = timer.run(deadline, 5, 0);
    EXPECT_GE(after.front() - stalledAt, 16 * kMs);
    for (size_t i = 1; i < after.size(); ++i) {
        EXPECT_GE(after[i] - after[i - 1], 16 * kMs) << "tick " << i << " came in a burst";
    }
}

} // namespace
