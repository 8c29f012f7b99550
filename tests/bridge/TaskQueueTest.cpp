#include "bridge/TaskQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vivo::TaskQueue;
using Clock = TaskQueue::Clock;

constexpr auto kTimeout = 10s;

// A queue run by its own thread, with a log of what its tasks did.
class TaskQueueTest : public testing::Test {
  protected:
    void SetUp() override {
        runner = std::thread([this] { queue.run(); });
    }
    void TearDown() override {
        queue.close();
        runner.join();
    }

    TaskQueue::Task logging(std::string entry) {
        return [this, entry = std::move(entry)] {
            std::lock_guard guard(lock);
            log.push_back(entry);
            changed.notify_all();
        };
    }

    std::vector<std::string> waitForEntries(size_t count) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, kTimeout, [&] { return log.size() >= count; });
        return log;
    }

    TaskQueue queue;
    std::thread runner;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> log;
};

TEST_F(TaskQueueTest, DueDelayedTasksRunByDeadlineThenInPostingOrder) {
    // Held back by a task still running, and every deadline already passed,
    // so the order cannot come from when each was posted.
    std::mutex gate;
    std::unique_lock closed(gate);
    std::promise<void> holding;
    queue.post([&gate, &holding] {
        holding.set_value();
        std::lock_guard wait(gate);
    });
    // Posted only once the queue is held: a runner still picking its next
    // task could otherwise take a due delayed task first.
    ASSERT_EQ(holding.get_future().wait_for(kTimeout), std::future_status::ready);

    const auto base = Clock::now() - 1s;
    queue.postAt(base + 30ms, logging("late"));
    queue.postAt(base + 10ms, logging("first of two"));
    queue.postAt(base + 10ms, logging("second of two"));
    queue.postAt(base + 5ms, logging("earliest"));
    closed.unlock();

    EXPECT_EQ(waitForEntries(4),
              (std::vector<std::string>{"earliest", "first of two", "second of two", "late"}));
}

TEST_F(TaskQueueTest, ImmediateTasksDoNotWaitForALaterDeadline) {
    queue.postAfter(1h, logging("in an hour"));
    queue.post(logging("now"));
    EXPECT_EQ(waitForEntries(1), std::vector<std::string>{"now"});
}

TEST_F(TaskQueueTest, ADelayedTaskNeverRunsBeforeItsDeadline) {
    const auto deadline = Clock::now() + 20ms;
    Clock::time_point ranAt;
    queue.postAt(deadline, [&] {
        ranAt = Clock::now();
        logging("ran")();
    });
    ASSERT_EQ(waitForEntries(1).size(), 1u);
    std::lock_guard guard(lock);
    EXPECT_GE(ranAt, deadline);
}

TEST(TaskQueueOwnThreadTest, RunUntilRunsDueDelayedTasksAndLeavesLaterOnes) {
    TaskQueue queue;
    std::vector<std::string> ran;
    bool answered = false;
    queue.post([&] {
        queue.postAfter(1ms, [&] { ran.push_back("soon"); });
        queue.postAfter(1h, [&] { ran.push_back("much later"); });
        answered = queue.runUntil([&] { return !ran.empty(); }, kTimeout);
        // Nothing else is due before this short timeout passes.
        EXPECT_FALSE(queue.runUntil([] { return false; }, 20ms));
        queue.close();
    });
    queue.run();
    EXPECT_TRUE(answered);
    EXPECT_EQ(ran, std::vector<std::string>{"soon"});
}

TEST(TaskQueueCloseTest, ClosingDropsDelayedTasksAndWhatTheyHold) {
    TaskQueue queue;
    auto held = std::make_shared<int>(7);
    queue.postAfter(1h, [held] {});
    queue.close();
    EXPECT_EQ(held.use_count(), 1);
    queue.postAfter(0ms, [held] {});
    EXPECT_EQ(held.use_count(), 1);
}

TEST(TaskQueueCancelTest, CancellingDropsADelayedTaskAndWhatItHoldsAtOnce) {
    TaskQueue queue;
    auto held = std::make_shared<std::vector<char>>(1 << 20);
    const std::weak_ptr<std::vector<char>> watched = held;
    bool cancelledRan = false;
    const auto deadline = Clock::now() + 1ms;
    const auto ticket =
        queue.postAt(deadline, [held = std::move(held), &cancelledRan] { cancelledRan = true; });
    // Same deadline, later in posting order: runs after the cancelled one
    // would have, and must survive its neighbour's cancellation.
    auto neighbour = std::make_shared<int>(0);
    queue.postAt(deadline, [neighbour, &queue] { queue.close(); });
    queue.cancel(ticket);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(neighbour.use_count(), 2);
    // Cancelling again is harmless.
    queue.cancel(ticket);
    queue.run();
    EXPECT_FALSE(cancelledRan);
}

// Run on the calling thread: run() returning is what shows the end.
TEST(TaskQueueFinishTest, FinishingRunsTheQueuedTasksThenEndsAndDropsTheRest) {
    TaskQueue queue;
    std::vector<std::string> ran;
    auto heldByDelayed = std::make_shared<int>(7);
    queue.post([&] { ran.push_back("queued first"); });
    queue.postAfter(1h, [&ran, heldByDelayed] { ran.push_back("delayed"); });
    queue.post([&] { ran.push_back("queued second"); });
    queue.finish();
    queue.post([&] { ran.push_back("after finishing"); });
    EXPECT_EQ(heldByDelayed.use_count(), 1);
    queue.run();
    EXPECT_EQ(ran, (std::vector<std::string>{"queued first", "queued second"}));
}

} // namespace
