/*
 * Mounts the same view name twice through a script bridge and checks that the two views are
 * distinct and stay listed in the shared runtime. Creation runs on a script thread while the
 * test's own thread turns the main loop until a flag is set.
 */
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "host/VivoZizEzererevRenderView.h"
#include "host/VivoZizEzererevViewManager.h"
#include "platform/loop/MainQueue.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

// Mounting "VivoZizEzererevView" twice gives two game views that the shared
// runtime keeps and counts; unmounting drops nothing on its side.
TEST(ViewManager, EveryMountAddsAGameViewToTheSharedRuntime) {
    const auto runtime = vivo::VivoZizEzererevRuntime::shared();
    // The shared runtime may already hold views, so counts and positions below are relative to
    // this size.
    const auto before = runtime->renderViews().size();
    std::shared_ptr<vivo::NativeView> first;
    std::shared_ptr<vivo::NativeView> second;
    {
        // The bridge is built on the thread, so it is declared second and destroyed first.
        vivo::ScriptThread thread;
        vivo::ScriptBridge bridge(thread);
        std::atomic<bool> done{false};
        thread.post([&] {
            first = bridge.createView(vivo::VivoZizEzererevViewManager::kViewName);
            second = bridge.createView(vivo::VivoZizEzererevViewManager::kViewName);
            done = true;
        });
        ASSERT_TRUE(vivo::MainQueue::main().runUntil([&] { return done.load(); }, 5s));
    }
    ASSERT_NE(std::dynamic_pointer_cast<vivo::VivoZizEzererevRenderView>(first), nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<vivo::VivoZizEzererevRenderView>(second), nullptr);
    EXPECT_NE(first, second);
    const auto views = runtime->renderViews();
    ASSERT_EQ(views.size(), before + 2);
    EXPECT_EQ(views[before], first);
    EXPECT_EQ(views[before + 1], second);

    first.reset();
    EXPECT_EQ(runtime->renderViews().size(), before + 2);
    // With no earlier views the text holds " window=2 "; the spaces keep 2 from matching 12 or 20.
    EXPECT_NE(runtime->statusString().find(" window=" + std::to_string(before + 2) + " "),
              std::string::npos);
}

} // namespace
