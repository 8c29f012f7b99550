#pragma once

#include "ScriptTestModules.h"

#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "bridge/ViewPlacement.h"
#include "bridge/js/JavaScriptRuntime.h"
#include "platform/loop/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace script_test {

// Only a bound for work that never finishes: a loaded machine runs the
// biggest cases several times slower than a quiet one.
inline constexpr std::chrono::seconds kTimeout{60};

// Records what the runtime asks of the window; main thread only.
class RecordingPlacement : public vivo::ViewPlacement {
  public:
    struct Call {
        std::string what;
        uint64_t mountId;
        vivo::ViewFrame frame;
        std::shared_ptr<vivo::NativeView> view;
    };

    uint64_t mount(std::shared_ptr<vivo::NativeView> view, vivo::ViewFrame frame) override {
        const uint64_t id = nextId_++;
        calls.push_back({"mount", id, frame, std::move(view)});
        return id;
    }
    void setFrame(uint64_t mountId, vivo::ViewFrame frame) override {
        calls.push_back({"setFrame", mountId, frame, nullptr});
    }
    void unmount(uint64_t mountId) override { calls.push_back({"unmount", mountId, {}, nullptr}); }

    std::vector<Call> calls;

  private:
    uint64_t nextId_ = 100;
};

// A runtime on a real script thread over a real bridge; the test thread is
// the main thread and turns the main loop while it waits.
class ScriptRuntimeTest : public testing::Test {
  protected:
    // The placement handed to the runtime; a test fixture may answer null.
    virtual vivo::ViewPlacement* placement() { return &recordingPlacement; }
    // What one call may carry each way; a fixture may shrink it.
    virtual vivo::js::CrossingLimits crossingLimits() { return {}; }

    // Runs `work` on the script thread and waits for it.
    template <typename Work> auto onScript(Work work) {
        using Result = decltype(work());
        std::mutex lock;
        bool done = false;
        if constexpr (std::is_void_v<Result>) {
            thread.post([&] {
                work();
                std::lock_guard guard(lock);
                done = true;
            });
            waitFor(lock, done);
        } else {
            std::optional<Result> result;
            thread.post([&] {
                auto answer = work();
                std::lock_guard guard(lock);
                result = std::move(answer);
                done = true;
            });
            waitFor(lock, done);
            return result.value_or(Result{});
        }
    }

    void SetUp() override {
        Notes::shared().clear();
        onScript([this] {
            runtime = std::make_unique<vivo::JavaScriptRuntime>(bridge, thread, placement(), output,
                                                                errors, crossingLimits());
        });
    }
    void TearDown() override {
        onScript([this] { runtime.reset(); });
    }

    bool run(const std::string& source, const std::string& url = "test.js") {
        return onScript([&] { return runtime->evaluate(source, url); });
    }

    vivo::Value valueOf(const std::string& expression) {
        return onScript([&] {
            vivo::Value value;
            EXPECT_TRUE(runtime->evaluate(expression, "probe.js", &value)) << expression;
            return value;
        });
    }

    // The notes once there are at least `count` of them.
    std::vector<vivo::Value> notes(size_t count) {
        const bool arrived = vivo::MainQueue::main().runUntil(
            [count] { return Notes::shared().size() >= count; }, kTimeout);
        EXPECT_TRUE(arrived) << "only " << Notes::shared().size() << " of " << count << " notes";
        return Notes::shared().all();
    }

    std::string outputText() {
        return onScript([this] { return output.str(); });
    }
    std::string errorText() {
        return onScript([this] { return errors.str(); });
    }
    int uncaughtCount() {
        return onScript([this] { return runtime->uncaughtErrorCount(); });
    }

    vivo::ScriptThread thread;
    vivo::ScriptBridge bridge{thread};
    RecordingPlacement recordingPlacement;
    std::ostringstream output;
    std::ostringstream errors;
    std::unique_ptr<vivo::JavaScriptRuntime> runtime;

  protected:
    // Turns the main loop until `done` is set under `lock`.
    static void waitFor(std::mutex& lock, bool& done) {
        const bool finished = vivo::MainQueue::main().runUntil(
            [&] {
                std::lock_guard guard(lock);
                return done;
            },
            kTimeout);
        ASSERT_TRUE(finished) << "the work waited for did not finish";
    }
};

} // namespace script_test
