/*
 * Drives the host module through invoke() with a runtime of its own and checks the promise
 * answers, the runtime's state and the save events that come out. The fixture invokes either
 * directly on the test thread or from a script thread while the test thread turns the main loop.
 * Listener tests follow one path: addListener puts a handler into the runtime, the handler queues
 * a task on the main queue, and that task calls the event sink. They cut this path at different
 * points, by removeListeners or by destroying the module, and check what still arrives.
 */
#include "host/VivoZizEzererevModule.h"

#include "bridge/ModuleRegistry.h"
#include "bridge/ScriptThread.h"
#include "platform/bundle/AppBundle.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "support/TempDir.h"
#include "support/TestCoreLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vivo::MainQueue;
using vivo::PromiseResult;
using vivo::SaveEventRecord;
using vivo::Value;
using vivo::VivoZizEzererevModule;
using vivo::VivoZizEzererevRuntime;

// Bounds a wait that would otherwise hang; a wait ends as soon as its condition holds.
constexpr auto kTimeout = 5s;

// Points the runtime's core search at an app folder for the life of the test.
class ScopedAppFolder {
  public:
    explicit ScopedAppFolder(const std::string& root) {
        vivo::AppBundle::setCurrent(std::make_shared<vivo::FolderAppBundle>(root));
    }
    // The current bundle is one process-wide setting, so two of these must not overlap: the end of
    // one would clear the folder set by the other.
    ~ScopedAppFolder() { vivo::AppBundle::setCurrent(nullptr); }
};

// One event as the sink got it. onMain is noted during delivery, because the thread can't be told
// afterwards.
struct SentEvent {
    std::string name;
    Value body;
    bool onMain;
};

class HostModule : public testing::Test {
  protected:
    void SetUp() override {
        // The sink keeps a plain pointer to the fixture and may be called on another thread than
        // the one reading, hence the lock around the list.
        module->setEventSink([this](const std::string& name, const Value& body, const auto&) {
            std::lock_guard guard(lock);
            sent.push_back({name, body, MainQueue::main().isMainThread()});
        });
    }

    // Invokes on the calling thread and answers how the promise settled.
    PromiseResult invoke(const std::string& method, Value arguments = Value::array()) {
        // The callback writes to this local by reference, so this helper suits only methods that
        // settle before invoke() returns. Fire-and-forget commands settle too, as fulfilled.
        std::optional<PromiseResult> answer;
        module->invoke(method, arguments, vivo::Promise([&](PromiseResult r) { answer = r; }));
        EXPECT_TRUE(answer.has_value()) << method << " did not settle at once";
        // A missing answer has already failed the expectation above; the default result lets the
        // test go on without reading an empty optional.
        return answer.value_or(PromiseResult{});
    }

    // Invokes on a script thread, as the bridge does, while the main loop turns.
    PromiseResult invokeFromScriptThread(const std::string& method) {
        vivo::ScriptThread script;
        // The promise may settle on the script thread while the main loop's condition reads the
        // answer, so both sides take this lock.
        std::mutex answerLock;
        std::optional<PromiseResult> answer;
        script.post([&] {
            module->invoke(method, Value::array(), vivo::Promise([&](PromiseResult r) {
                               std::lock_guard guard(answerLock);
                               answer = r;
                           }));
        });
        // The loop must turn here instead of blocking: a method that hands its work to the main
        // thread and waits for it would otherwise never return.
        const bool answered = MainQueue::main().runUntil(
            [&] {
                std::lock_guard guard(answerLock);
                return answer.has_value();
            },
            kTimeout);
        EXPECT_TRUE(answered) << method;
        std::lock_guard guard(answerLock);
        return answer.value_or(PromiseResult{});
    }

    std::vector<SentEvent> sentEvents() {
        std::lock_guard guard(lock);
        return sent;
    }
    // Everything queued on the main queue before this call has run afterwards.
    void drainMainQueue() {
        // A plain bool is enough, since the queued task and the condition both run on this thread.
        bool reached = false;
        MainQueue::main().async([&] { reached = true; });
        ASSERT_TRUE(MainQueue::main().runUntil([&] { return reached; }, kTimeout));
    }

    std::shared_ptr<VivoZizEzererevRuntime> runtime = std::make_shared<VivoZizEzererevRuntime>();
    // The module asks this function for its runtime, which lets a test inspect an instance no
    // other test touches. The runtime is declared first so that it outlives the module.
    std::shared_ptr<VivoZizEzererevModule> module =
        std::make_shared<VivoZizEzererevModule>([this] { return runtime; });
    // Guards sent; tests read the list through sentEvents(), which returns a copy.
    std::mutex lock;
    std::vector<SentEvent> sent;
};

TEST_F(HostModule, IsKnownToTheBridgeWithItsMethodsEventAndSetup) {
    // Made by name through the registry, apart from the fixture's module, so the registration
    // itself is tested.
    const auto made = vivo::ModuleRegistry::shared().create("VivoZizEzererevModule");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->moduleName(), "VivoZizEzererevModule");
    EXPECT_TRUE(made->requiresMainQueueSetup());
    auto emitter = std::dynamic_pointer_cast<vivo::EventEmitter>(made);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(
        emitter->supportedEvents(),
        (std::vector<std::string>{"VivoZizEzererevSaveEvent", "VivoZizEzererevCoreExitEvent"}));

    // The methods with an answer return a promise; the input, speed and
    // listener commands return nothing.
    using vivo::MethodKind;
    std::vector<std::pair<std::string, MethodKind>> methods;
    for (const auto& record : made->methodRecords()) {
        methods.emplace_back(record.jsName, record.kind);
        EXPECT_FALSE(record.signature.empty()) << record.jsName;
    }
    // Compared as an ordered list, so adding, removing, reordering or changing the kind of a
    // method means changing this table as well.
    const std::vector<std::pair<std::string, MethodKind>> expected = {
        {"addListener", MethodKind::fireAndForget},
        {"removeListeners", MethodKind::fireAndForget},
        {"init", MethodKind::promise},
        {"start", MethodKind::promise},
        {"stop", MethodKind::promise},
        {"pauseForBackground", MethodKind::promise},
        {"resumeAfterForeground", MethodKind::promise},
        {"setButtonState", MethodKind::fireAndForget},
        {"setKeyboardKey", MethodKind::fireAndForget},
        {"setColorMode", MethodKind::fireAndForget},
        {"setFastMultiplier", MethodKind::fireAndForget},
        {"refreshSaveCache", MethodKind::promise},
        {"getStatus", MethodKind::promise}};
    EXPECT_EQ(methods, expected);
}

TEST_F(HostModule, InitHandsTheOptionsToTheRuntimeAndResolvesTrue) {
    // Missing or mistyped options fall back to empty or false instead of failing: gamePath 7 reads
    // as "". For debugMode the string "yes" counts as true, but the array [1] as false.
    struct Case {
        Value options;
        const char* gamePath;
        const char* savePath;
        const char* corePath;
        bool debugMode;
    } cases[] = {
        {{{"gamePath", "/g"}, {"savePath", "/s"}, {"corePath", "/c.so"}, {"debugMode", "yes"}},
         "/g",
         "/s",
         "/c.so",
         true},
        {Value::object(), "", "", "", false},
        {{{"gamePath", 7}, {"debugMode", Value::array({1})}}, "", "", "", false},
    };
    for (const auto& c : cases) {
        // Starts from the opposite flag and a stale error, so that false and "" below prove that
        // init wrote them. The paths left by the first case serve the same end: empty options must
        // clear "/g", "/s" and "/c.so".
        runtime->setDebugMode(!c.debugMode);
        runtime->setLastError("core-missing");
        const auto answer = invoke("init", Value::array({c.options}));
        EXPECT_TRUE(answer.fulfilled);
        EXPECT_EQ(answer.value, true);
        EXPECT_EQ(runtime->gamePath(), c.gamePath) << c.options.dump();
        EXPECT_EQ(runtime->savePath(), c.savePath) << c.options.dump();
        EXPECT_EQ(runtime->corePath(), c.corePath) << c.options.dump();
        EXPECT_EQ(runtime->debugMode(), c.debugMode) << c.options.dump();
        EXPECT_EQ(runtime->lastError(), "") << c.options.dump();
    }
}

TEST_F(HostModule, SpeedAndColourCommandsReadSigned64BitNumbers) {
    constexpr auto kMax = std::numeric_limits<int64_t>::max();
    // Fractions are cut toward zero and huge values stop at the 64-bit limits, so 7.9 gives 7,
    // -2.7 gives -2 and 1e300 gives kMax. The multiplier is then held between 1 and 20: 50 gives
    // 20, -4 gives 1. The colour mode has no such range.
    struct Case {
        const char* method;
        Value number;
        int64_t fast;
        int64_t colour;
    } cases[] = {
        {"setFastMultiplier", 0, 1, 0},      {"setFastMultiplier", -4, 1, 0},
        {"setFastMultiplier", 50, 20, 0},    {"setFastMultiplier", 7.9, 7, 0},
        {"setFastMultiplier", 1e300, 20, 0}, {"setFastMultiplier", -1e300, 1, 0},
        {"setColorMode", 3, 1, 3},           {"setColorMode", -2.7, 1, -2},
        {"setColorMode", 1e300, 1, kMax},
    };
    for (const auto& c : cases) {
        // Both settings are reset and both are checked, so a command that changed the other one
        // would show.
        runtime->setFastMultiplier(1);
        runtime->setColorMode(0);
        const auto answer = invoke(c.method, Value::array({c.number}));
        EXPECT_TRUE(answer.fulfilled);
        EXPECT_EQ(runtime->fastMultiplier(), c.fast) << c.method << " " << c.number.dump();
        EXPECT_EQ(runtime->colorMode(), c.colour) << c.method << " " << c.number.dump();
    }
}

TEST_F(HostModule, CommandArgumentsOfTheWrongTypeAreRefused) {
    // Commands don't convert types, unlike init's lenient options: the string "3" is no number,
    // null is none either, and a missing argument is refused like a wrong one.
    struct Case {
        const char* method;
        Value arguments;
    } cases[] = {
        {"setColorMode", Value::array({"3"})},
        {"setFastMultiplier", Value::array({nullptr})},
        {"setKeyboardKey", Value::array({"a", true})},
        {"setButtonState", Value::array({4, true})},
        {"addListener", Value::array()},
    };
    for (const auto& c : cases) {
        // A refusal leaves invoke() as an exception only; the promise must not be settled as well,
        // or the caller would hear of it twice.
        bool settled = false;
        EXPECT_THROW(module->invoke(c.method, c.arguments,
                                    vivo::Promise([&](PromiseResult) { settled = true; })),
                     vivo::ArgumentError)
            << c.method;
        EXPECT_FALSE(settled) << c.method;
    }
    // These are the values a new runtime starts with, so the refused commands changed nothing.
    EXPECT_EQ(runtime->colorMode(), 0);
    EXPECT_EQ(runtime->fastMultiplier(), 1);
}

TEST_F(HostModule, GetStatusAnswersTheRuntimesStatusText) {
    invoke("setFastMultiplier", Value::array({5}));
    const auto answer = invoke("getStatus");
    EXPECT_TRUE(answer.fulfilled);
    EXPECT_EQ(answer.value, runtime->statusString());
    // The surrounding spaces make this match the whole value: 50 would not pass for 5.
    EXPECT_NE(answer.value.get<std::string>().find(" fast=5 "), std::string::npos);
}

// Needs the run lifecycle and core binding.
TEST_F(HostModule, FailedStartAndResumeRejectWithTheRuntimesError) {
    vivo::test::TempDir app; // an app folder without a core
    vivo::test::TempDir game;
    const ScopedAppFolder appFolder(app.path());
    // The named core file doesn't exist and the app folder holds none, so no core turns up in
    // either place.
    invoke("init",
           Value::array({{{"gamePath", game.path()}, {"corePath", app.join("missing.so")}}}));
    vivo::ScopedLogCapture log;
    // Both methods pass on the same runtime error and differ only in the promise's code. Resume
    // fails this way even though no game was started before it.
    for (const auto& [method, code] : {std::pair{"start", "E_LIBRETRO_START"},
                                       std::pair{"resumeAfterForeground", "E_LIBRETRO_RESUME"}}) {
        const auto answer = invokeFromScriptThread(method);
        EXPECT_FALSE(answer.fulfilled) << method;
        EXPECT_EQ(answer.code, code);
        EXPECT_EQ(answer.message, "Core iOS non trovato (LibretroCore.framework/LibretroCore).");
        // The runtime's error travels along with its own number and domain, beside the code that
        // the module picks for the promise.
        ASSERT_TRUE(answer.error.has_value()) << method;
        EXPECT_EQ(answer.error->code, 100);
        EXPECT_EQ(answer.error->domain, "VivoZizEzererev");
    }
    EXPECT_EQ(runtime->lastError(), "core-missing");
}

// Needs the run lifecycle: both run their work on the main thread while the
// script thread waits.
TEST_F(HostModule, StopAndPauseResolveTrueWhenIdle) {
    for (const char* method : {"stop", "pauseForBackground"}) {
        const auto answer = invokeFromScriptThread(method);
        EXPECT_TRUE(answer.fulfilled) << method;
        EXPECT_EQ(answer.value, true) << method;
        EXPECT_FALSE(runtime->running());
    }
}

// The app's end stops the game through invalidate(); after it nothing starts
// or resumes one, and every other call answers as for a stopped run.
TEST_F(HostModule, AfterTheAppsEndNoCallBringsTheGameBack) {
    vivo::test::TestCoreLibrary core;
    ASSERT_TRUE(core.isOpen()) << core.error();
    core.reset();
    vivo::test::TempDir app;
    vivo::test::TempDir game;
    vivo::test::TempDir saves;
    game.write("RPG_RT.ldb", "database");
    const ScopedAppFolder appFolder(app.path());
    invoke("init", Value::array({{{"gamePath", game.path()},
                                  {"savePath", saves.path()},
                                  {"corePath", core.path()}}}));
    ASSERT_TRUE(invokeFromScriptThread("start").fulfilled);
    ASSERT_TRUE(runtime->running());

    module->invalidate();
    // Checked without turning the main loop, so the game must be unloaded by the time invalidate()
    // returns.
    EXPECT_FALSE(runtime->loaded());
    // The calls run in this order on one ended module, so resume is also tried straight after a
    // pause. The two refusals carry a general message and no error object, unlike a start that
    // fails in the runtime.
    const struct Case {
        const char* method;
        bool fulfilled;
        const char* code;
        const char* message;
    } cases[] = {
        {"pauseForBackground", true, "", ""},
        {"resumeAfterForeground", false, "E_LIBRETRO_RESUME", "Errore resume core"},
        {"start", false, "E_LIBRETRO_START", "Errore avvio core"},
        {"refreshSaveCache", true, "", ""},
        {"stop", true, "", ""},
    };
    for (const auto& c : cases) {
        const auto answer = invokeFromScriptThread(c.method);
        EXPECT_EQ(answer.fulfilled, c.fulfilled) << c.method;
        EXPECT_EQ(answer.code, c.code) << c.method;
        EXPECT_EQ(answer.message, c.message) << c.method;
        EXPECT_FALSE(answer.error.has_value()) << c.method;
        EXPECT_FALSE(runtime->loaded()) << c.method;
    }
    EXPECT_TRUE(invokeFromScriptThread("getStatus")
                    .value.get<std::string>()
                    .starts_with("running=0 loaded=0 "));
    // The single load belongs to the start before invalidate(). A second one would mean that a
    // later call had loaded the game again, even if it was unloaded before the checks.
    const auto calls = core.callList();
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string& call) { return call.starts_with("retro_load_game("); }),
        1);
}

TEST_F(HostModule, SaveEventsReachTheScriptLayerFromTheMainQueueWhileListening) {
    vivo::ScopedLogCapture log;
    EXPECT_TRUE(invoke("addListener", Value::array({"VivoZizEzererevSaveEvent"})).fulfilled);
    EXPECT_TRUE(module->hasListeners());
    EXPECT_TRUE(log.contains("[VivoZizEzererev][iOS] event emitter started observing"));
    // The runtime holds this handler while somebody listens; removeListeners takes it out again.
    const auto handler = runtime->saveEventHandler();
    ASSERT_TRUE(handler);

    const SaveEventRecord record{{"type", "save_event_libretro"}, {"slot", "Save01.lsd"}};
    // The log line is written on the calling thread, so it is there once the thread is joined,
    // while delivery still waits for the main loop. Keys are logged in sorted order: slot comes
    // before type, though the record names type first.
    std::thread saver([&] { handler(record); }); // the runtime reports on any thread
    saver.join();
    EXPECT_TRUE(log.contains(
        R"([VivoZizEzererev][iOS] emit save event {"slot":"Save01.lsd","type":"save_event_libretro"})"))
        << testing::PrintToString(log.lines());
    // Waiting for the first event before sending the second settles which one is events[0].
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return !sentEvents().empty(); }, kTimeout));

    handler(std::nullopt);
    EXPECT_TRUE(log.contains("[VivoZizEzererev][iOS] emit save event (null)"));
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return sentEvents().size() == 2; }, kTimeout));

    const auto events = sentEvents();
    EXPECT_EQ(events[0].name, "VivoZizEzererevSaveEvent");
    EXPECT_EQ(events[0].body, Value(record));
    EXPECT_TRUE(events[0].onMain);
    EXPECT_EQ(events[1].body, Value::object()); // a none record arrives as {}
    EXPECT_TRUE(events[1].onMain);
}

TEST_F(HostModule, RecordsProducedWhileNobodyListensAreDropped) {
    vivo::ScopedLogCapture log;
    invoke("addListener", Value::array({"VivoZizEzererevSaveEvent"}));
    // A copy taken while listening, as a caller that is about to report would hold it; it stays
    // callable after removeListeners.
    const auto earlierHandler = runtime->saveEventHandler();
    invoke("removeListeners", Value::array({1}));
    EXPECT_FALSE(module->hasListeners());
    EXPECT_FALSE(runtime->saveEventHandler());
    EXPECT_TRUE(log.contains("[VivoZizEzererev][iOS] event emitter stopped observing"));

    earlierHandler(SaveEventRecord{{"slot", "Save01.lsd"}}); // nobody listens: dropped
    // Listening again must not revive the earlier record. If listening were checked only in the
    // main queue task, that task would find a listener by now and deliver Save01.
    invoke("addListener", Value::array({"VivoZizEzererevSaveEvent"}));
    runtime->saveEventHandler()(SaveEventRecord{{"slot", "Save02.lsd"}});
    ASSERT_TRUE(MainQueue::main().runUntil([&] { return !sentEvents().empty(); }, kTimeout));
    // The first arrival doesn't rule out another event behind it, so the queue is emptied before
    // counting.
    drainMainQueue();
    const auto events = sentEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].body, Value({{"slot", "Save02.lsd"}}));
}

TEST_F(HostModule, RecordIsDroppedWhenListeningEndsBeforeTheMainQueueTaskRuns) {
    vivo::ScopedLogCapture log;
    invoke("addListener", Value::array({"VivoZizEzererevSaveEvent"}));
    // Somebody still listens here, so the record gets past the check at the time of the report.
    // The main queue task has to check again when it runs.
    runtime->saveEventHandler()(SaveEventRecord{{"slot", "Save01.lsd"}}); // task now queued
    invoke("removeListeners", Value::array({1}));
    // Gives the queued task its turn, so an empty list means the event was dropped and not merely
    // late.
    drainMainQueue();
    EXPECT_TRUE(sentEvents().empty());
}

TEST_F(HostModule, TheRuntimesHandlerDoesNotKeepTheModuleAlive) {
    vivo::ScopedLogCapture log;
    invoke("addListener", Value::array({"VivoZizEzererevSaveEvent"}));
    const auto handler = runtime->saveEventHandler();
    std::weak_ptr<VivoZizEzererevModule> watch = module;
    // The fixture holds the only owning pointer, so this destroys the module unless the handler
    // copy above owns it too.
    module.reset();
    EXPECT_TRUE(watch.expired());
    // The handler outlives its module here and must then do nothing.
    handler(SaveEventRecord{{"slot", "Save01.lsd"}});
    drainMainQueue();
    EXPECT_TRUE(sentEvents().empty());
    // Looking through the log shows that the handler stopped before the emit step, not just before
    // delivery.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("emit save event"), std::string::npos) << line;
    }
}

} // namespace
