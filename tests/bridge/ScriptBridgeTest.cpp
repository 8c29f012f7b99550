/*
 * Exercises the bridge between script and native modules: which thread a call runs on, where its
 * answer arrives, in what order calls run, and how events and views cross over. The test modules
 * and view manager register statically, and the bridge creates them on demand, so they report
 * through the globals observed and viewsMade. Each test gets a fresh script thread and bridge, but
 * those globals live on between tests, so order is cleared and setUps compared with an earlier
 * count. The test body is the main thread and must keep turning the main queue while it waits.
 */
#include "bridge/ScriptBridge.h"
#include "bridge/Arguments.h"
#include "bridge/EventEmitter.h"
#include "bridge/ModuleRegistry.h"
#include "bridge/ScriptThread.h"
#include "bridge/ViewManager.h"
#include "platform/loop/MainQueue.h"
#include "support/BridgeCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vivo::MainQueue;
using vivo::PromiseResult;
using vivo::Value;

constexpr auto kTimeout = 5s;

// What the test module saw; the module lives in the bridge, so it reports here.
struct Observed {
    // Counts across all tests of the process, each of which has its own bridge; compare it with an
    // earlier reading, not with a fixed number.
    std::atomic<int> setUps{0};
    std::atomic<bool> setUpOnMain{false};
    std::atomic<bool> createdOnMain{false};
    // Guards invokedOn and order, which module threads write and the test reads. The atomics above
    // do without it.
    std::mutex lock;
    std::thread::id invokedOn;
    std::vector<int64_t> order;
};
Observed observed;

// Holds the method "hold" until released.
class Gate {
  public:
    // Opening is permanent: open_ is set under the lock before the waiters are woken, so a pass()
    // that starts after release() returns at once instead of missing the signal.
    void release() {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // Waits at most kTimeout and then goes on whether or not the gate opened, so a failed test
    // cannot hang the module's thread for good.
    void pass() {
        std::unique_lock guard(lock_);
        opened_.wait_for(guard, kTimeout, [&] { return open_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};
// Points at a Gate on the running test's stack. Set it before calling "hold", and clear it only
// when that call is over.
Gate* gate = nullptr;

class BridgeTestModule : public vivo::EventEmitter {
  public:
    // The bridge constructs the module, so the constructor is the one place to see which thread
    // that happens on.
    BridgeTestModule() { observed.createdOnMain = MainQueue::main().isMainThread(); }

    std::string moduleName() const override { return "BridgeTestModule"; }
    // Only "add" is marked sync. The others answer through their promise, at once or later.
    std::vector<vivo::MethodRecord> methodRecords() const override {
        return {{"echo", "echo:(any)value"},
                {"answerFromMain", "answerFromMain"},
                {"readNumber", "readNumber:(number)value"},
                {"record", "record:(number)value"},
                {"hold", "hold"},
                {"add", "add:(number)a to:(number)b", vivo::MethodKind::sync}};
    }
    // Made and set up on the main thread.
    static constexpr bool kRequiresMainQueueSetup = true;
    bool requiresMainQueueSetup() const override { return kRequiresMainQueueSetup; }
    void setUp() override {
        ++observed.setUps;
        observed.setUpOnMain = MainQueue::main().isMainThread();
    }
    std::vector<std::string> supportedEvents() const override { return {"Ping"}; }

    // Notes the calling thread, then picks the method by name; an unknown name is rejected through
    // the inherited helper. The first lock has a scope of its own because "record" takes the same
    // mutex again, and a std::mutex locked twice by one thread would deadlock.
    void invoke(const std::string& method, const Value& arguments, vivo::Promise promise) override {
        {
            std::lock_guard guard(observed.lock);
            observed.invokedOn = std::this_thread::get_id();
        }
        const vivo::Arguments read(arguments);
        if (method == "echo") {
            promise.resolve(read.at(0));
        } else if (method == "answerFromMain") {
            // The lambda keeps a copy of the promise, so it can still be settled after invoke has
            // returned.
            MainQueue::main().async([promise] { promise.resolve("from main"); });
        } else if (method == "readNumber") {
            // There is no check here, yet "seven" or a missing argument must end as
            // E_INVALID_ARGUMENT and not as a resolved value.
            promise.resolve(read.int64(0));
        } else if (method == "record") {
            std::lock_guard guard(observed.lock);
            // The number is stored before the promise resolves, so a test that has seen the answer
            // can rely on finding the entry.
            observed.order.push_back(read.int64(0));
            promise.resolve(nullptr);
        } else if (method == "hold") {
            // Blocks the thread that runs this module's calls, which makes the calls made after it
            // queue up.
            gate->pass();
            promise.resolve("released");
        } else if (method == "add") {
            promise.resolve(read.number(0) + read.number(1));
        } else {
            rejectUnknownMethod(method, promise);
        }
    }
};

const vivo::ModuleRegistration<BridgeTestModule> registration("BridgeTestModule");

// A second module that shares nothing with BridgeTestModule, needed to show that one module's
// blocked call leaves another's free to run.
class BridgeOtherModule : public vivo::NativeModule {
  public:
    std::string moduleName() const override { return "BridgeOtherModule"; }
    std::vector<vivo::MethodRecord> methodRecords() const override { return {{"ping", "ping"}}; }
    void invoke(const std::string&, const Value&, vivo::Promise promise) override {
        promise.resolve("pong");
    }
};

const vivo::ModuleRegistration<BridgeOtherModule> other("BridgeOtherModule");

// Filled in by the view manager, which the bridge creates and the tests never hold. Both flags
// start false, so true means that the code ran, and on the main thread.
struct ViewsMade {
    std::atomic<bool> managerOnMain{false};
    std::atomic<bool> viewOnMain{false};
};
ViewsMade viewsMade;

class BridgeTestView : public vivo::NativeView {};

class BridgeTestViewManager : public vivo::ViewManager {
  public:
    BridgeTestViewManager() { viewsMade.managerOnMain = MainQueue::main().isMainThread(); }
    std::string moduleName() const override { return "BridgeTestView"; }
    std::shared_ptr<vivo::NativeView> createView() override {
        viewsMade.viewOnMain = MainQueue::main().isMainThread();
        return std::make_shared<BridgeTestView>();
    }
};

const vivo::ViewManagerRegistration<BridgeTestViewManager> views("BridgeTestView");

// A result together with the thread that delivered it, captured inside the callback because it
// cannot be told afterwards.
struct Answer {
    PromiseResult result;
    bool onScriptThread = false;
    std::thread::id thread;
};

class ScriptBridgeTest : public testing::Test {
  protected:
    // Calls from the test's main thread and turns the main loop until answered.
    Answer call(const std::string& module, const std::string& method, Value arguments) {
        // The lambda runs where the bridge delivers the result, so isCurrent() and the thread id
        // describe the delivering thread and not the test's.
        return vivo::test::callThroughBridge<Answer>(
            bridge, module, method, std::move(arguments), kTimeout, [this](PromiseResult result) {
                return Answer{std::move(result), thread.isCurrent(), std::this_thread::get_id()};
            });
    }

    // Declared before the bridge, which is built on it: members are destroyed in reverse order, so
    // the thread outlives the bridge.
    vivo::ScriptThread thread;
    vivo::ScriptBridge bridge{thread};
};

TEST_F(ScriptBridgeTest, MethodsRunOffTheScriptAndMainThreadsAndAnswerOnTheScriptThread) {
    // The outer array is the argument list and its single element is the object {"k": "v"}; echo
    // returns element 0, so the object comes back without the array.
    const auto answer = call("BridgeTestModule", "echo", Value::array({{{"k", "v"}}}));
    EXPECT_TRUE(answer.result.fulfilled);
    EXPECT_EQ(answer.result.value, Value({{"k", "v"}}));
    EXPECT_TRUE(answer.onScriptThread);
    std::lock_guard guard(observed.lock);
    // Three different threads take part: the script thread that got the answer, the main thread
    // running this test, and the one that ran invoke.
    EXPECT_NE(observed.invokedOn, answer.thread);
    EXPECT_NE(observed.invokedOn, std::this_thread::get_id());
}

TEST_F(ScriptBridgeTest, CallsToOneModuleRunInTheOrderMade) {
    {
        // Entries from earlier tests would still be here, since observed is shared by the whole
        // process.
        std::lock_guard guard(observed.lock);
        observed.order.clear();
    }
    constexpr int kCalls = 200;
    std::atomic<int> answered{0};
    for (int i = 0; i < kCalls; ++i) {
        bridge.callMethod("BridgeTestModule", "record", Value::array({i}),
                          [&](PromiseResult) { ++answered; });
    }
    // Each call appends its number before it resolves, so 200 answers mean 200 entries, and order
    // is complete when it is compared.
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return answered == kCalls; }, kTimeout));
    std::vector<int64_t> expected(kCalls);
    std::iota(expected.begin(), expected.end(), 0);
    std::lock_guard guard(observed.lock);
    EXPECT_EQ(observed.order, expected);
}

// A method that waits holds up neither the script thread nor another module.
TEST_F(ScriptBridgeTest, AWaitingMethodHoldsUpOnlyItsOwnModulesCalls) {
    Gate held;
    gate = &held;
    std::atomic<bool> heldAnswered{false};
    bridge.callMethod("BridgeTestModule", "hold", Value::array(),
                      [&](PromiseResult) { heldAnswered = true; });
    std::atomic<bool> scriptRan{false};
    thread.post([&] { scriptRan = true; });
    // This call returns only when "ping" has answered, while "hold" still waits at the gate. If
    // both modules shared a queue, it would be stuck behind "hold".
    const auto other = call("BridgeOtherModule", "ping", Value::array());
    EXPECT_EQ(other.result.value, "pong");
    EXPECT_TRUE(MainQueue::main().runUntil([&] { return scriptRan.load(); }, kTimeout));
    // Still unanswered, so the ping and the posted task really ran during the wait and not after
    // it.
    EXPECT_FALSE(heldAnswered);
    held.release();
    EXPECT_TRUE(MainQueue::main().runUntil([&] { return heldAnswered.load(); }, kTimeout));
    // Cleared after "hold" has answered and no longer needs the gate, and before held leaves scope
    // and the pointer dangles.
    gate = nullptr;
}

TEST_F(ScriptBridgeTest, SyncMethodsAnswerOnTheCallingThread) {
    const auto answer = bridge.callSync("BridgeTestModule", "add", Value::array({2, 3.5}));
    ASSERT_TRUE(answer.has_value());
    // 2 + 3.5: an integer and a fractional argument are both read as numbers.
    EXPECT_EQ(answer->value, 5.5);
    {
        std::lock_guard guard(observed.lock);
        EXPECT_EQ(observed.invokedOn, std::this_thread::get_id());
    }
    // An unknown module still gives an answer, a rejection with a code. An empty optional is kept
    // for a promise not settled by the time the method returns.
    const auto unknown = bridge.callSync("NoSuchModule", "add", Value::array());
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->code, "E_UNKNOWN_MODULE");
    // A method that leaves its promise to later has no synchronous answer;
    // its late one goes nowhere.
    EXPECT_FALSE(bridge.callSync("BridgeTestModule", "answerFromMain", Value::array()));
    // Posted behind the late answer on the main queue. Once it has run, that answer has been
    // handled too, while the bridge still exists. A plain bool will do, as it is written and read
    // on the main thread.
    bool drained = false;
    MainQueue::main().async([&] { drained = true; });
    EXPECT_TRUE(MainQueue::main().runUntil([&] { return drained; }, kTimeout));
}

TEST_F(ScriptBridgeTest, FinishingRunsTheQueuedCallsAndDropsLaterOnes) {
    Gate held;
    gate = &held;
    {
        std::lock_guard guard(observed.lock);
        observed.order.clear();
    }
    bridge.callMethod("BridgeTestModule", "hold", Value::array(), [](PromiseResult) {});
    for (int i = 0; i < 3; ++i) {
        bridge.callMethod("BridgeTestModule", "record", Value::array({i}), [](PromiseResult) {});
    }
    // Finishing has to run the held call to its end, so it gets its own thread and leaves this one
    // free to open the gate. Called here before release(), it would wait for the gate's timeout.
    std::thread finisher([&] { bridge.finishMethodQueues(); });
    held.release();
    // After the join finishMethodQueues() has returned, and the three calls queued behind "hold"
    // must already have run, in order.
    finisher.join();
    {
        std::lock_guard guard(observed.lock);
        EXPECT_EQ(observed.order, (std::vector<int64_t>{0, 1, 2}));
    }
    // Made after finishing, so 3 must not appear behind 0, 1, 2.
    bridge.callMethod("BridgeTestModule", "record", Value::array({3}), [](PromiseResult) {});
    std::lock_guard guard(observed.lock);
    EXPECT_EQ(observed.order, (std::vector<int64_t>{0, 1, 2}));
    gate = nullptr;
}

// "answerFromMain" resolves from a main queue task, so the bridge has to carry the result over to
// the script thread; delivering it where it was settled would fail here.
TEST_F(ScriptBridgeTest, AnAnswerSettledOnTheMainThreadStillArrivesOnTheScriptThread) {
    const auto answer = call("BridgeTestModule", "answerFromMain", Value::array());
    EXPECT_EQ(answer.result.value, "from main");
    EXPECT_TRUE(answer.onScriptThread);
}

TEST_F(ScriptBridgeTest, ModuleIsCreatedOnceAndSetUpOnTheMainQueue) {
    // Earlier tests have set up modules of their own, so only the difference counts: one set-up
    // for a lookup and two calls.
    const int setUpsBefore = observed.setUps;
    // An earlier test may have left this true; reset, it can only come from the module created
    // below.
    observed.createdOnMain = false;
    // First used from the script thread, as the script layer does.
    std::atomic<bool> described{false};
    thread.post([&] {
        bridge.module("BridgeTestModule");
        described = true;
    });
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return described.load(); }, kTimeout));
    call("BridgeTestModule", "echo", Value::array({1}));
    call("BridgeTestModule", "echo", Value::array({2}));
    EXPECT_EQ(observed.setUps - setUpsBefore, 1);
    EXPECT_TRUE(observed.createdOnMain);
    EXPECT_TRUE(observed.setUpOnMain);
    // Repeated lookups give the same instance, unlike the registry's create(), which makes a new
    // one for each call.
    EXPECT_EQ(bridge.module("BridgeTestModule"), bridge.module("BridgeTestModule"));
    EXPECT_EQ(bridge.module("NoSuchModule"), nullptr);
}

TEST_F(ScriptBridgeTest, ViewManagersAndTheirViewsAreMadeOnTheMainThread) {
    std::atomic<bool> made{false};
    thread.post([&] {
        // Becomes true only if the known view was made and the unknown one refused; if either goes
        // wrong, the wait below times out.
        made = bridge.createView("BridgeTestView") != nullptr &&
               bridge.createView("NoSuchView") == nullptr;
    });
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return made.load(); }, kTimeout));
    EXPECT_TRUE(viewsMade.managerOnMain);
    EXPECT_TRUE(viewsMade.viewOnMain);
}

TEST_F(ScriptBridgeTest, CallsThatCannotBeServedAreRejected) {
    struct Case {
        const char* module;
        const char* method;
        Value arguments;
        const char* code;
    } cases[] = {
        {"NoSuchModule", "echo", Value::array(), "E_UNKNOWN_MODULE"},
        {"BridgeTestModule", "noSuchMethod", Value::array(), "E_UNKNOWN_METHOD"},
        {"BridgeTestModule", "readNumber", Value::array({"seven"}), "E_INVALID_ARGUMENT"},
        {"BridgeTestModule", "readNumber", Value::array(), "E_INVALID_ARGUMENT"},
        {"BridgeTestModule", "echo", Value::object(), "E_INVALID_ARGUMENT"},
    };
    // The rows cover an unknown module, an unknown method, a wrong type, a missing argument, and
    // an object where an argument array is expected. Each must come back as a rejection with a
    // message, on the script thread like any other answer.
    for (const auto& c : cases) {
        const auto answer = call(c.module, c.method, c.arguments);
        EXPECT_FALSE(answer.result.fulfilled) << c.module << "." << c.method;
        EXPECT_EQ(answer.result.code, c.code) << c.module << "." << c.method;
        EXPECT_FALSE(answer.result.message.empty());
        EXPECT_TRUE(answer.onScriptThread);
    }
}

TEST_F(ScriptBridgeTest, EventsSentOnTheMainThreadArriveOnTheScriptThread) {
    std::mutex lock;
    // Each event is stored with whether it arrived on the script thread, since only the listener
    // can tell.
    std::vector<std::pair<vivo::ScriptEvent, bool>> received;
    bridge.setEventListener([&](const vivo::ScriptEvent& event) {
        std::lock_guard guard(lock);
        received.emplace_back(event, thread.isCurrent());
    });
    // The bridge hands out modules by their base type, while sendEvent belongs to EventEmitter,
    // hence the cast.
    auto emitter = std::dynamic_pointer_cast<vivo::EventEmitter>(bridge.module("BridgeTestModule"));
    ASSERT_NE(emitter, nullptr);

    ASSERT_TRUE(MainQueue::main().isMainThread());
    // The queue keeps order: a refused event that leaked would come first.
    EXPECT_FALSE(emitter->sendEvent("Pong", Value::object()));
    EXPECT_TRUE(emitter->sendEvent("Ping", {{"n", 1}}));
    EXPECT_TRUE(emitter->sendEvent("Ping", {{"n", 2}}));
    // The result is not checked here; a timeout shows up as a wrong count below.
    MainQueue::main().runUntil(
        [&] {
            std::lock_guard guard(lock);
            return received.size() >= 2;
        },
        kTimeout);
    std::lock_guard guard(lock);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].first.moduleName, "BridgeTestModule");
    EXPECT_EQ(received[0].first.eventName, "Ping");
    EXPECT_EQ(received[0].first.body, Value({{"n", 1}}));
    EXPECT_TRUE(received[0].second);
    EXPECT_EQ(received[1].first.body, Value({{"n", 2}}));
}

} // namespace
