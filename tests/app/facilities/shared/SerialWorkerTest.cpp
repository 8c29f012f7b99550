// The file facilities' worker: calls run off the caller's thread, in the
// order they were made, and none is lost when the worker stops.
#include "app/facilities/shared/SerialWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(SerialWorker, RunsTasksInOrderOffTheCallersThreadAndFinishesThemOnStop) {
    std::mutex lock;
    std::vector<int> order;
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    vivo::SerialWorker worker;
    for (int index = 0; index < 200; ++index) {
        worker.post([&, index] {
            if (std::this_thread::get_id() == caller) {
                onCaller = true;
            }
            std::lock_guard guard(lock);
            order.push_back(index);
        });
    }
    worker.stop();

    std::vector<int> expected(200);
    for (int index = 0; index < 200; ++index) {
        expected[static_cast<size_t>(index)] = index;
    }
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(onCaller);

    // After stopping, a late task still runs, on the caller's thread.
    bool ranLate = false;
    worker.post([&] { ranLate = std::this_thread::get_id() == caller; });
    EXPECT_TRUE(ranLate);
}

} // namespace
