#include "app/framework/Application.h"
#include "app/modules/AppProcessModule.h"
#include "platform/loop/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The app ends once: its steps run in order on the main thread, each when the
// one before has called done (here from another thread), and the status of
// the first request is the app's.
TEST(Application, TerminationRunsEveryStepInOrderThenStopsTheLoop) {
    auto& main = vivo::MainQueue::main();
    main.bindToCurrentThread();
    auto& application = vivo::Application::shared();
    std::string order;
    application.addTerminationStep([&](std::function<void()> done) {
        order += main.isMainThread() ? "1" : "x";
        std::thread([done] { done(); }).detach();
    });
    application.addTerminationStep([&](std::function<void()> done) {
        order += main.isMainThread() ? "2" : "x";
        done();
    });
    std::thread([&application] {
        application.terminate(7);
        application.terminate(0);
    }).join();
    EXPECT_TRUE(application.terminating());
    EXPECT_EQ(application.run(), 7);
    EXPECT_EQ(order, "12");
}

TEST(AppProcessModule, ExitStatusesOutsideTheProcessRangeBecomeFailure) {
    const struct {
        int64_t code;
        int status;
    } cases[] = {{0, 0}, {3, 3}, {255, 255}, {256, 1}, {-1, 1}, {INT64_MIN, 1}};
    for (const auto& item : cases) {
        EXPECT_EQ(vivo::AppProcessModule::exitStatusFor(item.code), item.status) << item.code;
    }
}

} // namespace
