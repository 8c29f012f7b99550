/*
 * Checks that modules and view managers registered by static objects can be found by name. The
 * module test asks the shared registry directly. The view test goes through a ScriptBridge from
 * its script thread while the test's thread turns the main queue, and the view manager notes in a
 * flag which thread made the view.
 */
#include "bridge/ModuleRegistry.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "bridge/ViewManager.h"
#include "platform/loop/MainQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using vivo::MainQueue;

class RegistryTestModule : public vivo::NativeModule {
  public:
    std::string moduleName() const override { return "RegistryTestModule"; }
    std::vector<vivo::MethodRecord> methodRecords() const override { return {}; }
    void invoke(const std::string& method, const vivo::Value&, vivo::Promise promise) override {
        rejectUnknownMethod(method, promise);
    }
};

// Starts false, so the check passes only if createView ran and found itself on the main thread.
std::atomic<bool> viewMadeOnMain{false};

class RegistryTestView : public vivo::NativeView {};

class RegistryTestViewManager : public vivo::ViewManager {
  public:
    std::string moduleName() const override { return "RegistryTestView"; }
    std::shared_ptr<vivo::NativeView> createView() override {
        viewMadeOnMain = MainQueue::main().isMainThread();
        return std::make_shared<RegistryTestView>();
    }
};

// These objects register during static initialization, before the test bodies look the names up.
const vivo::ModuleRegistration<RegistryTestModule> moduleRegistration("RegistryTestModule");
const vivo::ViewManagerRegistration<RegistryTestViewManager> viewRegistration("RegistryTestView");

TEST(ModuleRegistry, LooksUpModulesByTheirRegisteredName) {
    auto& registry = vivo::ModuleRegistry::shared();
    const auto names = registry.names();
    EXPECT_NE(std::find(names.begin(), names.end(), "RegistryTestModule"), names.end());

    const auto first = registry.create("RegistryTestModule");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->moduleName(), "RegistryTestModule");
    EXPECT_NE(registry.create("RegistryTestModule"), first); // a factory, not a cache
    // Lookup is by exact name: a difference in case gives null, just as an unregistered name does.
    EXPECT_EQ(registry.create("registrytestmodule"), nullptr);
    EXPECT_EQ(registry.create(""), nullptr);
}

TEST(ViewManagerRegistry, TheBridgeCreatesViewsOnTheMainThread) {
    vivo::ScriptThread thread;
    vivo::ScriptBridge bridge(thread);
    std::atomic<bool> done{false};
    std::shared_ptr<vivo::NativeView> view;
    // Starts as a real view, so finding null afterwards proves that the bridge returned null for
    // the unknown name.
    std::shared_ptr<vivo::NativeView> unknown = std::make_shared<RegistryTestView>();
    // Mounting is asked for by the script layer, on its thread.
    thread.post([&] {
        view = bridge.createView("RegistryTestView");
        unknown = bridge.createView("NoSuchView");
        // Set last: once the main thread sees it, both pointers have been written and may be read
        // without a lock.
        done = true;
    });
    // The main thread has to turn its queue here instead of blocking, because the view is made on
    // this thread while the script thread waits for it.
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return done.load(); }, 5s));
    EXPECT_NE(std::dynamic_pointer_cast<RegistryTestView>(view), nullptr);
    EXPECT_TRUE(viewMadeOnMain);
    EXPECT_EQ(unknown, nullptr);
}

} // namespace
