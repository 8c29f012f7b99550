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

// Inputs at the given times against the timer: each input in a period whose
// refresh has not fired fires it at once. Answers the firing times and, per
// input, whether it fired.
struct InputsAndTimer {
    std::vector<uint64_t> fires;
    std::vector<bool> firedAtOnce;

    InputsAndTimer(RefreshDeadline& deadline, uint64_t now, const std::vector<uint64_t>& inputs,
                   uint64_t until) {
        size_t next = 0;
        while (now < until) {
            const uint64_t timerAt = now + deadline.waitMs(now) * kMs;
            if (next < inputs.size() && inputs[next] < timerAt) {
                now = inputs[next++];
                const bool early = deadline.mayFireEarly(now);
                if (early) {
                    deadline.fired(now);
                    fires.push_back(now);
                }
                firedAtOnce.push_back(early);
            } else {
                now = timerAt;
                deadline.fired(now);
                fires.push_back(now);
            }
        }
    }
};

TEST(RefreshDeadline, InputFiresItsPeriodsRefreshAtOnceButOnlyOnce) {
    const uint64_t began = 5 * kMs;
    RefreshDeadline deadline(kPeriod60Hz, began);
    const uint64_t firstDeadline = deadline.deadline();
    const InputsAndTimer run(deadline, began,
                             {began + 4 * kMs, began + 9 * kMs, firstDeadline + 3 * kMs},
                             began + 3 * kPeriod60Hz);
    EXPECT_EQ(run.firedAtOnce, (std::vector<bool>{true, false, true}));
    ASSERT_GE(run.fires.size(), 3u);
    EXPECT_EQ(run.fires[0], began + 4 * kMs);
    // The first period's refresh came early: its deadline passes without one.
    EXPECT_EQ(run.fires[1], firstDeadline + 3 * kMs);
    EXPECT_GE(run.fires[2], firstDeadline + 2 * kPeriod60Hz);
}

// Ten seconds of input at random times, about one a period: the game still
// gets exactly one refresh a period.
TEST(RefreshDeadline, EarlyRefreshesKeepOneFrameAPeriod) {
    const uint64_t began = 5 * kMs;
    const uint64_t seconds = 10;
    uint64_t seed = 12345;
    const auto random = [&seed](uint64_t below) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return (seed >> 33) % below;
    };
    std::vector<uint64_t> inputs;
    for (uint64_t t = began; t < began + seconds * 1'000'000'000u;) {
        t += 2 * kMs + random(30 * kMs);
        inputs.push_back(t);
    }
    RefreshDeadline deadline(kPeriod60Hz, began);
    const InputsAndTimer run(deadline, began, inputs, began + seconds * 1'000'000'000u);

    EXPECT_GE(run.fires.size(), seconds * 60 - 1);
    EXPECT_LE(run.fires.size(), seconds * 60 + 1);
    // Most inputs come in a period whose refresh has not fired yet.
    size_t firedAtOnce = 0;
    for (const bool early : run.firedAtOnce) {
        firedAtOnce += early ? 1 : 0;
    }
    EXPECT_GT(firedAtOnce * 2, run.firedAtOnce.size());
    // What comes early is missed later: a gap of up to two periods, no more.
    for (size_t i = 1; i < run.fires.size(); ++i) {
        EXPECT_LE(run.fires[i] - run.fires[i - 1], 2 * kPeriod60Hz + kMs) << "fire " << i;
    }
}

} // namespace
