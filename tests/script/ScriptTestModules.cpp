/*
 * Supplies the native side that the script tests talk to: a module whose methods resolve, reject,
 * answer late or stay silent on demand, a module that refuses what it is asked, and a plain view.
 * Registration objects make them known by name. Values from a script travel through invoke() into
 * the Notes list, which has its own mutex because scripts add to it from one thread while a test
 * reads it on another. The list outlives a single test, so the fixture clears it before the next.
 */
#include "ScriptTestModules.h"

#include "bridge/Arguments.h"
#include "bridge/ModuleRegistry.h"
#include "bridge/ViewManager.h"
#include "platform/loop/MainQueue.h"

#include <limits>

namespace script_test {

namespace {

class ScriptTestViewManager : public vivo::ViewManager {
  public:
    std::string moduleName() const override { return "ScriptTestView"; }
    std::shared_ptr<vivo::NativeView> createView() override {
        return std::make_shared<ScriptTestView>();
    }
};

// Constructing these objects is what registers the classes, so nothing else refers to them. The
// view's literal repeats the text its manager's moduleName() returns, and the two have to change
// together.
const vivo::ModuleRegistration<ScriptTestModule> testModule(ScriptTestModule::kName);
const vivo::ModuleRegistration<ScriptAbsentModule> absentModule(ScriptAbsentModule::kName);
const vivo::ViewManagerRegistration<ScriptTestViewManager> testView("ScriptTestView");

} // namespace

Notes& Notes::shared() {
    static Notes notes;
    return notes;
}

void Notes::add(vivo::Value value) {
    {
        std::lock_guard guard(lock_);
        values_.push_back(std::move(value));
    }
    // The lock is released by the inner scope before this, so a woken waiter does not at once
    // block on a mutex still held here.
    added_.notify_all();
}

// The size is tested before the first wait and again after each wake-up, so notes that came early
// and spurious wake-ups are both handled. This blocks without turning the main loop: on the main
// thread it would hold up echoFromMain, which is why the fixture's notes() polls size() from the
// loop instead.
bool Notes::waitForSize(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return added_.wait_for(guard, timeout, [&] { return values_.size() >= count; });
}

void Notes::clear() {
    std::lock_guard guard(lock_);
    values_.clear();
}

// Returns a copy made under the lock, so later notes do not change what the caller holds.
std::vector<vivo::Value> Notes::all() const {
    std::lock_guard guard(lock_);
    return values_;
}

size_t Notes::size() const {
    std::lock_guard guard(lock_);
    return values_.size();
}

// The kind decides what the script gets from a call: a promise, the answer itself or nothing. Each
// name here has a branch in invoke(); one added without a branch would end in
// rejectUnknownMethod().
std::vector<vivo::MethodRecord> ScriptTestModule::methodRecords() const {
    using vivo::MethodKind;
    return {
        {"addListener", "addListener:(string)eventName", MethodKind::fireAndForget},
        {"removeListeners", "removeListeners:(double)count", MethodKind::fireAndForget},
        {"note", "note:(any)value", MethodKind::fireAndForget},
        {"noteNumber", "noteNumber:(number)value", MethodKind::fireAndForget},
        {"echo", "echo:(any)value", MethodKind::promise},
        {"echoFromMain", "echoFromMain:(any)value", MethodKind::promise},
        {"fail", "fail:(boolean)withRecord", MethodKind::promise},
        {"add", "add:(number)a to:(number)b", MethodKind::sync},
        {"failAtOnce", "failAtOnce", MethodKind::sync},
        {"neverAnswers", "neverAnswers", MethodKind::sync},
        {"makeList", "makeList:(number)count of:(string)text", MethodKind::promise},
        {"makeListAtOnce", "makeListAtOnce:(number)count of:(string)text", MethodKind::sync},
        {"brokenText", "brokenText", MethodKind::promise},
    };
}

// The counter rises before it is stored, so the first read answers 1. The other two are the ends
// of the 64-bit ranges, for checking integers a script number cannot count exactly.
vivo::Value ScriptTestModule::constants() const {
    std::lock_guard guard(lock_);
    return {{"reads", ++constantReads_},
            {"largest", std::numeric_limits<uint64_t>::max()},
            {"smallest", std::numeric_limits<int64_t>::min()}};
}

void ScriptTestModule::invoke(const std::string& methodName, const vivo::Value& arguments,
                              vivo::Promise promise) {
    const vivo::Arguments read(arguments);
    if (methodName == "addListener") {
        addListener(read.string(0));
        promise.resolve(nullptr);
    } else if (methodName == "removeListeners") {
        removeListeners(read.number(0));
        promise.resolve(nullptr);
    } else if (methodName == "note") {
        Notes::shared().add(read.at(0));
        promise.resolve(nullptr);
    } else if (methodName == "noteNumber") {
        Notes::shared().add(read.number(0));
        promise.resolve(nullptr);
    } else if (methodName == "echo") {
        promise.resolve(read.at(0));
    } else if (methodName == "echoFromMain") {
        // The lambda owns copies of the promise and the value, because it runs after invoke() may
        // have returned and `arguments` is only a reference.
        vivo::MainQueue::main().async([promise, value = read.at(0)] { promise.resolve(value); });
    } else if (methodName == "fail") {
        if (read.boolean(0)) {
            promise.reject("E_TEST", "failed on purpose", vivo::Error{"TestDomain", 42, "record"});
        } else {
            promise.reject("E_TEST", "failed on purpose");
        }
    } else if (methodName == "add") {
        promise.resolve(read.number(0) + read.number(1));
    } else if (methodName == "failAtOnce") {
        promise.reject("E_SYNC", "no answer for you");
    } else if (methodName == "neverAnswers") {
        // Keeps the promise unsettled.
    } else if (methodName == "makeList" || methodName == "makeListAtOnce") {
        // One branch serves both kinds, since only the method record tells them apart. A count of
        // 3 with the text 'ab' gives a list of three 'ab' strings.
        promise.resolve(
            std::vector<std::string>(static_cast<size_t>(read.int64(0)), read.string(1)));
    } else if (methodName == "brokenText") {
        // In UTF-8 the byte E9 opens a three-byte sequence, and here the text ends right after it.
        promise.resolve("caf\xE9"); // Latin-1, not UTF-8
    } else {
        rejectUnknownMethod(methodName, promise);
    }
}

void ScriptAbsentModule::invoke(const std::string& methodName, const vivo::Value&,
                                vivo::Promise promise) {
    promise.reject("E_UNAVAILABLE", methodName + " is not available here");
}

} // namespace script_test
