// The host's share of a core run: one tick of the frame loop with the demo
// core, against the same core driven alone by a bare loop that does nothing
// with what the core hands over.
#include "DemoCoreBench.h"
#include "platform/bundle/AppBundle.h"
#include "platform/display/DisplayLink.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using vivo::bench::IdleLink;
using vivo::bench::kDemoCore;
using vivo::bench::kDemoGame;

std::string scratchCopyOfTheDemoGame() {
    const auto folder = std::filesystem::temp_directory_path() / "vivo-bench-game";
    std::filesystem::remove_all(folder);
    std::filesystem::copy(kDemoGame, folder, std::filesystem::copy_options::recursive);
    return folder.string();
}

void hostTick(benchmark::State& state) {
    vivo::DisplayLink::setFactory([](std::function<void()>, vivo::DisplayLink::FrameRateRange) {
        return std::make_unique<IdleLink>();
    });
    auto runtime = std::make_shared<vivo::VivoZizEzererevRuntime>();
    runtime->configureWithGamePath(scratchCopyOfTheDemoGame(), "/tmp", kDemoCore);
    if (!runtime->startWithError(nullptr)) {
        state.SkipWithError(("start failed: " + runtime->lastError()).c_str());
        return;
    }
    for (int64_t view = 0; view < state.range(1); ++view) {
        runtime->createRenderView();
    }
    runtime->setFastMultiplier(state.range(0));
    for (auto _ : state) {
        runtime->stepFrame();
    }
    state.counters["runs"] = double(state.range(0));
    state.counters["views"] = double(state.range(1));
    state.counters["per_run"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    runtime->stop();
    vivo::DisplayLink::setFactory(nullptr);
}

// --- the demo core alone, behind callbacks that do nothing ---
bool bareEnvironment(unsigned command, void* data);
retro_frame_time_callback_t bareFrameTime = nullptr;
retro_audio_callback_t bareAudio = nullptr;
std::string bareDirectory;

bool bareEnvironment(unsigned command, void* data) {
    switch (command) {
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE:
        static_cast<retro_variable*>(data)->value = "Disabled";
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = false;
        return true;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        *static_cast<const char**>(data) = bareDirectory.c_str();
        return true;
    case RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK:
        bareFrameTime = static_cast<retro_frame_time_callback*>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK: {
        auto* audio = static_cast<retro_audio_callback*>(data);
        bareAudio = audio->callback;
        audio->set_state(true);
        return true;
    }
    default:
        return false;
    }
}

void coreAlone(benchmark::State& state) {
    void* core = dlopen(kDemoCore.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (core == nullptr) {
        state.SkipWithError("demo core missing");
        return;
    }
    auto symbol = [&](const char* name) { return dlsym(core, name); };
    bareDirectory = scratchCopyOfTheDemoGame();
    reinterpret_cast<retro_set_environment_fn>(symbol("retro_set_environment"))(bareEnvironment);
    reinterpret_cast<retro_set_video_refresh_fn>(symbol("retro_set_video_refresh"))(
        [](const void*, unsigned, unsigned, size_t) {});
    reinterpret_cast<retro_set_audio_sample_batch_fn>(symbol("retro_set_audio_sample_batch"))(
        [](const int16_t*, size_t frames) { return frames; });
    reinterpret_cast<retro_set_input_poll_fn>(symbol("retro_set_input_poll"))([] {});
    reinterpret_cast<retro_set_input_state_fn>(symbol("retro_set_input_state"))(
        [](unsigned, unsigned, unsigned, unsigned) -> int16_t { return 0; });
    reinterpret_cast<retro_init_fn>(symbol("retro_init"))();
    retro_game_info game{bareDirectory.c_str(), nullptr, 0, nullptr};
    reinterpret_cast<retro_load_game_fn>(symbol("retro_load_game"))(&game);
    auto run = reinterpret_cast<retro_run_fn>(symbol("retro_run"));
    const int64_t runs = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < runs; ++i) {
            bareFrameTime(16666);
            run();
            bareAudio();
        }
    }
    state.counters["per_run"] =
        benchmark::Counter(double(state.iterations()) * double(runs),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    reinterpret_cast<retro_unload_game_fn>(symbol("retro_unload_game"))();
    reinterpret_cast<retro_deinit_fn>(symbol("retro_deinit"))();
    dlclose(core);
}

BENCHMARK(hostTick)
    ->ArgsProduct({{1, 20}, {1, 4}})
    ->ArgNames({"runs", "views"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(coreAlone)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
