// Real pacing of the display link on the main loop: 120 refreshes at 60 Hz
// against the 2 s they should take, and against a plain repeating 16 ms
// libuv timer (what the link would be without its deadlines), in one run.
// "ratio_to_nominal" is elapsed time over 120 nominal periods.
#include "platform/display/DisplayLink.h"
#include "platform/loop/MainQueue.h"

#include <benchmark/benchmark.h>
#include <uv.h>

#include <chrono>

namespace {

using namespace std::chrono;

constexpr int kTicks = 120;
constexpr double kNominalSeconds = kTicks / 60.0;

template <typename RunTicks> void measure(benchmark::State& state, RunTicks runTicks) {
    vivo::MainQueue::main().bindToCurrentThread();
    double ratio = 0;
    for (auto _ : state) {
        const auto began = steady_clock::now();
        runTicks();
        const double seconds = duration<double>(steady_clock::now() - began).count();
        state.SetIterationTime(seconds);
        ratio = seconds / kNominalSeconds;
    }
    state.counters["ratio_to_nominal"] = ratio;
}

void DisplayLinkAtSixtyHertz(benchmark::State& state) {
    measure(state, [] {
        int ticks = 0;
        auto link = vivo::DisplayLink::createOnMainLoop([&] { ++ticks; }, {60.0, 120.0, 60.0});
        vivo::MainQueue::main().runUntil([&] { return ticks >= kTicks; }, seconds(30));
        link->invalidate();
    });
}

void RepeatingSixteenMsTimer(benchmark::State& state) {
    measure(state, [] {
        struct Count {
            uv_timer_t timer;
            int ticks = 0;
        };
        auto* count = new Count;
        uv_timer_init(vivo::MainQueue::main().loop(), &count->timer);
        count->timer.data = count;
        uv_timer_start(
            &count->timer, [](uv_timer_t* timer) { ++static_cast<Count*>(timer->data)->ticks; }, 16,
            16);
        vivo::MainQueue::main().runUntil([&] { return count->ticks >= kTicks; }, seconds(30));
        uv_timer_stop(&count->timer);
        uv_close(reinterpret_cast<uv_handle_t*>(&count->timer),
                 [](uv_handle_t* handle) { delete static_cast<Count*>(handle->data); });
    });
}

BENCHMARK(DisplayLinkAtSixtyHertz)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(RepeatingSixteenMsTimer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
