// A thousand start, pause, resume and stop cycles with the demo core, real
// SDL audio and controllers, and what the process holds afterwards compared
// with before: growth per cycle should be zero for descriptors, threads and
// SDL's event queue, and allocator noise for the heap.
#include "DemoCoreBench.h"
#include "platform/display/DisplayLink.h"
#include "platform/loop/MainQueue.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/ProcessResources.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using vivo::bench::IdleLink;
using vivo::bench::kDemoCore;
using vivo::bench::kDemoGame;

int queuedSdlEvents() {
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

bool cycle(vivo::VivoZizEzererevRuntime& runtime) {
    if (!runtime.startWithError(nullptr)) {
        return false;
    }
    for (int refresh = 0; refresh < 3; ++refresh) {
        runtime.stepFrame();
    }
    runtime.pauseForBackground();
    runtime.resumeAfterForegroundWithError(nullptr);
    runtime.stepFrame();
    runtime.stop();
    // The loop closes the save watch and takes the device's last notices.
    bool turned = false;
    vivo::MainQueue::main().async([&turned] { turned = true; });
    return vivo::MainQueue::main().runUntil([&] { return turned && runtime.saveDirFd() < 0; },
                                            std::chrono::seconds(5));
}

void startPauseResumeStop(benchmark::State& state) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0); // a machine without sound still soaks
    vivo::DisplayLink::setFactory([](std::function<void()>, vivo::DisplayLink::FrameRateRange) {
        return std::make_unique<IdleLink>();
    });
    const auto scratch = std::filesystem::temp_directory_path() / "vivo-soak";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "saves");
    std::filesystem::copy(kDemoGame, scratch / "game", std::filesystem::copy_options::recursive);
    const auto workingFolder = std::filesystem::current_path();
    auto runtime = std::make_shared<vivo::VivoZizEzererevRuntime>();
    runtime->configureWithGamePath((scratch / "game").string(), (scratch / "saves").string(),
                                   kDemoCore);

    // The first cycles set up what lives as long as the process.
    for (int i = 0; i < 10; ++i) {
        if (!cycle(*runtime)) {
            state.SkipWithError(("warm-up cycle failed: " + runtime->lastError()).c_str());
            return;
        }
    }
    const auto before = vivo::test::processResources();
    const int eventsBefore = queuedSdlEvents();
    for (auto _ : state) {
        if (!cycle(*runtime)) {
            state.SkipWithError(("cycle failed: " + runtime->lastError()).c_str());
            break;
        }
    }
    const auto after = vivo::test::processResources();
    const double cycles = double(state.iterations());
    state.counters["heap_bytes_per_cycle"] =
        (double(after.heapBytes) - double(before.heapBytes)) / cycles;
    state.counters["descriptors_grown"] = double(after.descriptors) - double(before.descriptors);
    state.counters["threads_grown"] = double(after.threads) - double(before.threads);
    state.counters["sdl_events_grown"] = double(queuedSdlEvents() - eventsBefore);

    vivo::setActiveRuntime(nullptr);
    vivo::DisplayLink::setFactory(nullptr);
    std::filesystem::current_path(workingFolder);
    std::filesystem::remove_all(scratch);
}

BENCHMARK(startPauseResumeStop)->Iterations(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
