/*
 * Checks display link ticks and the main queue's cross-thread and delayed tasks. The test's thread
 * acts as the main thread and turns the loop with a time limit until a counter or flag changes.
 */
#include "platform/display/DisplayLink.h"
#include "platform/display/UnthrottledDisplayLink.h"
#include "platform/loop/MainQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono;
using vivo::DisplayLink;
using vivo::MainQueue;

TEST(DisplayLink, InvalidatedLinksStopTicking) {
    int ticks = 0;
    auto link = DisplayLink::create([&] { ++ticks; }, {60.0, 120.0, 60.0});
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return ticks >= 2; }, seconds(5)));
    link->invalidate();
    const int seen = ticks;
    // The condition is never true, so the loop turns for the full 100 ms, time for about six ticks
    // at 60 a second.
    MainQueue::main().runUntil([] { return false; }, milliseconds(100));
    EXPECT_EQ(ticks, seen);
}

TEST(DisplayLink, UnthrottledLinksTickBackToBack) {
    // The factory is a global setting, so it is reset at the end, after the link made by it is
    // gone.
    DisplayLink::setFactory(vivo::unthrottledDisplayLinkFactory());
    int ticks = 0;
    const auto began = steady_clock::now();
    auto link = DisplayLink::create([&] { ++ticks; }, {60.0, 120.0, 60.0});
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return ticks >= 600; }, seconds(5)));
    EXPECT_LT(steady_clock::now() - began, milliseconds(1000)) << "600 paced ticks take 10 s";
    link.reset();
    DisplayLink::setFactory(nullptr);
}

TEST(MainQueue, SyncFromAnotherThreadRunsOnMainAndWaits) {
    auto& queue = MainQueue::main();
    bool ranOnMain = false;
    bool finished = false;
    std::thread other([&] {
        queue.sync([&] { ranOnMain = queue.isMainThread(); });
        finished = true; // only after the task has run
    });
    // The loop must turn before join(): sync() waits for this thread to run its task, so joining
    // first would leave both threads waiting for each other.
    ASSERT_TRUE(queue.runUntil([&] { return ranOnMain; }, seconds(5)));
    other.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(ranOnMain);
}

TEST(MainQueue, AfterRunsLaterOnMain) {
    auto& queue = MainQueue::main();
    const auto began = steady_clock::now();
    bool ran = false;
    queue.after(milliseconds(30), [&] { ran = queue.isMainThread(); });
    ASSERT_TRUE(queue.runUntil([&] { return ran; }, seconds(5)));
    // Only the lower bound is checked, as a busy machine may run the task later.
    EXPECT_GE(steady_clock::now() - began, milliseconds(30));
}

} // namespace
