// The file facilities' worker: calls run off the caller's thread, in the
// order they were made, none is lost when the worker stops, and stopping
// never waits for a task that does not end.
#include "app/facilities/shared/SerialWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(SerialWorker, RunsTasksInOrderOffTheCallersThreadAndFinishesThemOnStop) {
    std::mutex lock;
    std::vector<int> order;
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    std::promise<void> release;
    {
        vivo::SerialWorker worker;
        // The first task holds the worker until stop() has returned.
        worker.post([held = release.get_future().share()] { held.wait(); });
        for (int index = 0; index < 200; ++index) {
            worker.post([&, index] {
                if (std::this_thread::get_id() == caller) {
                    onCaller = true;
                }
                std::lock_guard guard(lock);
                order.push_back(index);
            });
        }
        auto stopped = std::async(std::launch::async, [&] { worker.stop(); });
        const bool returned =
            stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // A task posted while the worker still drains queues behind the rest.
        worker.post([&] {
            std::lock_guard guard(lock);
            order.push_back(200);
        });
        release.set_value();
        EXPECT_TRUE(returned) << "stop() waited for a running task";
    } // joined here

    std::vector<int> expected(201);
    for (int index = 0; index <= 200; ++index) {
        expected[static_cast<size_t>(index)] = index;
    }
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(onCaller);

    // Once stopped with no thread left, a late task still runs, on the caller's thread.
    vivo::SerialWorker idle;
    idle.stop();
    bool ranLate = false;
    idle.post([&] { ranLate = std::this_thread::get_id() == caller; });
    EXPECT_TRUE(ranLate);
}

} // namespace
