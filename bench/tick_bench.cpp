// The host's share of a core run: one tick of the frame loop with the demo
// core, against the same core driven alone by a bare loop that does nothing
// with what the core hands over, timed in alternating blocks in one run.
#include "DemoCoreBench.h"
#include "platform/bundle/AppBundle.h"
#include "platform/display/DisplayLink.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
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

// A private copy of the demo core's library: the loader gives it state of its
// own, so it runs in the same process as the host's instance.
class BareCore {
  public:
    BareCore() {
        const auto copy = std::filesystem::temp_directory_path() / "vivo-bench-bare-core.so";
        std::filesystem::copy_file(kDemoCore, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            return;
        }
        bareDirectory = scratchCopyOfTheDemoGame();
        symbol<retro_set_environment_fn>("retro_set_environment")(bareEnvironment);
        symbol<retro_set_video_refresh_fn>("retro_set_video_refresh")(
            [](const void*, unsigned, unsigned, size_t) {});
        symbol<retro_set_audio_sample_batch_fn>("retro_set_audio_sample_batch")(
            [](const int16_t*, size_t frames) { return frames; });
        symbol<retro_set_input_poll_fn>("retro_set_input_poll")([] {});
        symbol<retro_set_input_state_fn>("retro_set_input_state")(
            [](unsigned, unsigned, unsigned, unsigned) -> int16_t { return 0; });
        symbol<retro_init_fn>("retro_init")();
        retro_game_info game{bareDirectory.c_str(), nullptr, 0, nullptr};
        symbol<retro_load_game_fn>("retro_load_game")(&game);
        run_ = symbol<retro_run_fn>("retro_run");
    }
    ~BareCore() {
        if (handle_ != nullptr) {
            symbol<retro_unload_game_fn>("retro_unload_game")();
            symbol<retro_deinit_fn>("retro_deinit")();
            dlclose(handle_);
        }
    }
    bool loaded() const { return run_ != nullptr; }

    // What the host's tick does with the core: frame time, run, audio.
    void runs(int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            bareFrameTime(16666);
            run_();
            bareAudio();
        }
    }

  private:
    template <typename Fn> Fn symbol(const char* name) {
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
    retro_run_fn run_ = nullptr;
};

using Clock = std::chrono::steady_clock;

// Blocks of host ticks and blocks of the same core runs alone alternate, so
// both halves of the difference see the same machine at the same time. The
// reported time is one block of host ticks; the counters are per tick.
void hostAgainstCoreAlone(benchmark::State& state) {
    constexpr int kBlock = 64;
    const int64_t runs = state.range(0);
    vivo::DisplayLink::setFactory([](std::function<void()>, vivo::DisplayLink::FrameRateRange) {
        return std::make_unique<IdleLink>();
    });
    auto runtime = std::make_shared<vivo::VivoZizEzererevRuntime>();
    runtime->configureWithGamePath(scratchCopyOfTheDemoGame(), "/tmp", kDemoCore);
    BareCore bare;
    if (!runtime->startWithError(nullptr) || !bare.loaded()) {
        state.SkipWithError(("start failed: " + runtime->lastError()).c_str());
        return;
    }
    for (int64_t view = 0; view < state.range(1); ++view) {
        runtime->createRenderView();
    }
    runtime->setFastMultiplier(runs);
    Clock::duration host{};
    Clock::duration alone{};
    for (auto _ : state) {
        const auto began = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            runtime->stepFrame();
        }
        const auto hosted = Clock::now();
        bare.runs(runs * kBlock);
        const auto ended = Clock::now();
        host += hosted - began;
        alone += ended - hosted;
        state.SetIterationTime(std::chrono::duration<double>(hosted - began).count());
    }
    const double ticks = double(state.iterations()) * kBlock;
    const double tickUs = std::chrono::duration<double, std::micro>(host).count() / ticks;
    const double aloneUs = std::chrono::duration<double, std::micro>(alone).count() / ticks;
    state.counters["tick_us"] = tickUs;
    state.counters["core_alone_us"] = aloneUs;
    state.counters["host_us"] = tickUs - aloneUs;
    state.counters["host_per_run_us"] = (tickUs - aloneUs) / double(runs);
    runtime->stop();
    vivo::DisplayLink::setFactory(nullptr);
}

BENCHMARK(hostAgainstCoreAlone)
    ->ArgsProduct({{1, 20}, {0, 1, 4}})
    ->ArgNames({"runs", "views"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
