// The script layer's costs, each against an empty promise in the same engine:
// awaiting the host module's getStatus, and a save-shaped event sent on the
// main thread reaching a script listener. And how long a 1 ms script interval
// stands still while "start" and "stop" run the demo core, against how long
// those calls take.
#include "DemoCoreBench.h"
#include "bridge/EventEmitter.h"
#include "bridge/ModuleRegistry.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "bridge/js/JavaScriptRuntime.h"
#include "host/VivoZizEzererevModule.h"
#include "platform/loop/MainQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(10);

// How the scripts tell the benchmark that a round has arrived.
class Arrivals {
  public:
    static Arrivals& shared() {
        static Arrivals arrivals;
        return arrivals;
    }
    void arrived() {
        {
            std::lock_guard guard(lock_);
            ++count_;
        }
        changed_.notify_all();
    }
    uint64_t count() {
        std::lock_guard guard(lock_);
        return count_;
    }
    void waitBeyond(uint64_t seen) {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, kTimeout, [&] { return count_ > seen; })) {
            throw std::runtime_error("the script did not answer");
        }
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t count_ = 0;
};

// The longest time between two ticks of a script interval since the last reset.
class IntervalGaps {
  public:
    static IntervalGaps& shared() {
        static IntervalGaps gaps;
        return gaps;
    }
    void tick() {
        const auto now = Clock::now();
        std::lock_guard guard(lock_);
        if (last_) {
            longest_ = std::max(longest_, now - *last_);
        }
        last_ = now;
    }
    void reset() {
        std::lock_guard guard(lock_);
        longest_ = {};
        last_.reset();
    }
    double longestSeconds() {
        std::lock_guard guard(lock_);
        return std::chrono::duration<double>(longest_).count();
    }

  private:
    std::mutex lock_;
    std::optional<Clock::time_point> last_;
    Clock::duration longest_{};
};

class BenchSignalModule : public vivo::NativeModule {
  public:
    std::string moduleName() const override { return "BenchSignal"; }
    std::vector<vivo::MethodRecord> methodRecords() const override {
        return {{"arrived", "arrived", vivo::MethodKind::sync},
                {"tick", "tick", vivo::MethodKind::sync}};
    }
    void invoke(const std::string& method, const vivo::Value&, vivo::Promise promise) override {
        if (method == "tick") {
            IntervalGaps::shared().tick();
        } else {
            Arrivals::shared().arrived();
        }
        promise.resolve(nullptr);
    }
};

const vivo::ModuleRegistration<BenchSignalModule> signalModule("BenchSignal");

// A runtime on its script thread; the calling thread is the main thread.
class ScriptHarness {
  public:
    ScriptHarness() {
        vivo::MainQueue::main().bindToCurrentThread();
        onScript([this] {
            runtime_ = std::make_unique<vivo::JavaScriptRuntime>(bridge_, thread_, nullptr,
                                                                 std::cout, std::cerr);
        });
    }
    ~ScriptHarness() {
        onScript([this] { runtime_.reset(); });
    }

    // Runs `work` on the script thread and waits, turning the main loop (the
    // host module is set up there).
    void onScript(const std::function<void()>& work) {
        std::mutex lock;
        bool done = false;
        thread_.post([&] {
            work();
            std::lock_guard guard(lock);
            done = true;
        });
        vivo::MainQueue::main().runUntil(
            [&] {
                std::lock_guard guard(lock);
                return done;
            },
            kTimeout);
    }

    void evaluate(const std::string& source) {
        bool ok = false;
        onScript([&] { ok = runtime_->evaluate(source, "bench.js"); });
        if (!ok) {
            throw std::runtime_error("script failed: " + source);
        }
    }

    // On the script thread, for timing inside one task.
    vivo::JavaScriptRuntime& runtime() { return *runtime_; }
    vivo::ScriptThread& thread() { return thread_; }
    vivo::ScriptBridge& bridge() { return bridge_; }

  private:
    vivo::ScriptThread thread_;
    vivo::ScriptBridge bridge_{thread_};
    std::unique_ptr<vivo::JavaScriptRuntime> runtime_;
};

// Seconds from running `source` on the script thread until the script tells
// it has arrived, the main loop turning meanwhile.
double timeUntilArrival(ScriptHarness& harness, const std::string& source) {
    auto& arrivals = Arrivals::shared();
    const uint64_t seen = arrivals.count();
    const auto start = Clock::now();
    harness.thread().post([&harness, source] { harness.runtime().evaluate(source, "bench.js"); });
    if (!vivo::MainQueue::main().runUntil([&] { return arrivals.count() > seen; }, kTimeout)) {
        throw std::runtime_error("the script did not answer: " + source);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each iteration awaits getStatus `kRounds` times, then an empty promise as
// often; the reported time is getStatus's, the ratio compares the two.
void awaitGetStatusVsEmptyPromise(benchmark::State& state) {
    constexpr int kRounds = 1000;
    ScriptHarness harness;
    harness.evaluate(R"js(
        var host = NativeModules.VivoZizEzererevModule;
        var signal = NativeModules.BenchSignal;
        var statusRounds = async (n) => {
          for (let i = 0; i < n; ++i) await host.getStatus();
          signal.arrived();
        };
        var emptyRounds = async (n) => {
          for (let i = 0; i < n; ++i) await Promise.resolve();
          signal.arrived();
        };
    )js");
    const std::string statusSource = "statusRounds(" + std::to_string(kRounds) + ")";
    const std::string emptySource = "emptyRounds(" + std::to_string(kRounds) + ")";
    double statusSeconds = 0;
    double emptySeconds = 0;
    timeUntilArrival(harness, "statusRounds(10)");
    for (auto _ : state) {
        const double status = timeUntilArrival(harness, statusSource);
        emptySeconds += timeUntilArrival(harness, emptySource);
        statusSeconds += status;
        state.SetIterationTime(status);
    }
    const double rounds = static_cast<double>(state.iterations()) * kRounds;
    state.counters["getStatus_us"] = statusSeconds / rounds * 1e6;
    state.counters["emptyPromise_us"] = emptySeconds / rounds * 1e6;
    state.counters["ratio_vs_emptyPromise"] = statusSeconds / emptySeconds;
}

// Each iteration sends one save-shaped event from the main thread and waits
// for the script listener, then has the script thread settle an empty
// promise and waits for that; both answer through the same signal.
void saveEventVsEmptyPromise(benchmark::State& state) {
    ScriptHarness harness;
    harness.evaluate(R"js(
        new NativeEventEmitter(NativeModules.VivoZizEzererevModule)
          .addListener('VivoZizEzererevSaveEvent', (event) => {
            if (event.slot !== undefined) NativeModules.BenchSignal.arrived();
          });
        var emptyRound = () => Promise.resolve().then(() => NativeModules.BenchSignal.arrived());
    )js");
    auto host = std::dynamic_pointer_cast<vivo::EventEmitter>(
        harness.bridge().module(vivo::VivoZizEzererevModule::kModuleName));
    const vivo::Value record = {{"type", "save"},     {"source", "scan"},
                                {"slot", "Save01"},   {"path", "/games/demo/saves/Save01.lsd"},
                                {"size", 4096},       {"modifiedAtMs", 1700000000000},
                                {"ts", 1700000000123}};
    auto& arrivals = Arrivals::shared();
    double eventSeconds = 0;
    double emptySeconds = 0;
    for (auto _ : state) {
        uint64_t seen = arrivals.count();
        auto start = Clock::now();
        host->sendEvent(vivo::VivoZizEzererevModule::kSaveEventName, record);
        arrivals.waitBeyond(seen);
        const double event = std::chrono::duration<double>(Clock::now() - start).count();

        seen = arrivals.count();
        start = Clock::now();
        harness.thread().post([&harness] { harness.runtime().evaluate("emptyRound()", "b.js"); });
        arrivals.waitBeyond(seen);
        emptySeconds += std::chrono::duration<double>(Clock::now() - start).count();
        eventSeconds += event;
        state.SetIterationTime(event);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["saveEvent_us"] = eventSeconds / rounds * 1e6;
    state.counters["emptyPromise_us"] = emptySeconds / rounds * 1e6;
    state.counters["ratio_vs_emptyPromise"] = eventSeconds / emptySeconds;
}

// Each iteration has a script start the demo game and stop it, awaiting
// both, while a 1 ms interval ticks, then lets the interval tick as long
// again with nothing else to do, and as long again while the main thread
// computes (a core's load does, and takes a processor from the script). The
// reported time is the calls'; the longest gap between two ticks during them
// is compared with their time and with the longest gap of each other phase.
void intervalGapWhileStartAndStopRun(benchmark::State& state) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto scratch = std::filesystem::temp_directory_path() / "vivo-interval-gap";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "saves");
    ScriptHarness harness;
    const vivo::Value options = {{"gamePath", vivo::bench::kDemoGame},
                                 {"savePath", (scratch / "saves").string()},
                                 {"corePath", vivo::bench::kDemoCore}};
    harness.evaluate(R"js(
        var host = NativeModules.VivoZizEzererevModule;
        var signal = NativeModules.BenchSignal;
        var startAndStop = async () => { await host.start(); await host.stop(); signal.arrived(); };
        setInterval(() => signal.tick(), 1);
        host.init()js" +
                     options.dump() + ");");
    auto& arrivals = Arrivals::shared();
    double longestGap = 0;
    double longestIdleGap = 0;
    double longestBusyMainGap = 0;
    double callSeconds = 0;
    for (auto _ : state) {
        const uint64_t seen = arrivals.count();
        IntervalGaps::shared().reset();
        const auto start = Clock::now();
        harness.thread().post([&harness] { harness.runtime().evaluate("startAndStop()", "b.js"); });
        // The calls do their work on the main thread: keep it turning.
        if (!vivo::MainQueue::main().runUntil([&] { return arrivals.count() > seen; }, kTimeout)) {
            state.SkipWithError("start and stop did not answer");
            break;
        }
        const auto callTime = Clock::now() - start;
        const double seconds = std::chrono::duration<double>(callTime).count();
        longestGap = std::max(longestGap, IntervalGaps::shared().longestSeconds());
        callSeconds += seconds;
        state.SetIterationTime(seconds);

        IntervalGaps::shared().reset();
        vivo::MainQueue::main().runUntil(
            [] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(callTime));
        longestIdleGap = std::max(longestIdleGap, IntervalGaps::shared().longestSeconds());

        IntervalGaps::shared().reset();
        const auto busyUntil = Clock::now() + callTime;
        uint64_t spins = 0;
        while (Clock::now() < busyUntil) {
            benchmark::DoNotOptimize(++spins);
        }
        longestBusyMainGap = std::max(longestBusyMainGap, IntervalGaps::shared().longestSeconds());
    }
    const double meanCall = callSeconds / static_cast<double>(state.iterations());
    state.counters["longestGap_ms"] = longestGap * 1e3;
    state.counters["longestIdleGap_ms"] = longestIdleGap * 1e3;
    state.counters["ratio_gap_vs_idle"] = longestGap / longestIdleGap;
    state.counters["longestBusyMainGap_ms"] = longestBusyMainGap * 1e3;
    state.counters["ratio_gap_vs_busyMain"] = longestGap / longestBusyMainGap;
    state.counters["startAndStop_ms"] = meanCall * 1e3;
    state.counters["ratio_gap_vs_calls"] = longestGap / meanCall;
    std::filesystem::remove_all(scratch);
}

BENCHMARK(awaitGetStatusVsEmptyPromise)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(saveEventVsEmptyPromise)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(intervalGapWhileStartAndStopRun)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

BENCHMARK_MAIN();
