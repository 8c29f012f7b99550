// The window's share of a frame: drawing one 320x240 game view into a
// 1280x960 window (a new picture each time, so its upload counts), against
// the frame loop's own tick with the demo core, measured in the same run;
// and what drawing only the new picture saves over drawing it all.
#include "DemoCoreBench.h"
#include "app/window/DesktopWindow.h"
#include "libretro/libretro.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using vivo::bench::IdleLink;

// The reporter looks results up by function name, so these texts have to match the functions
// registered below. If one is renamed alone, its ratio line is left out without an error.
constexpr const char* kWindowDraw = "windowDraw";
constexpr const char* kWindowShowChanges = "windowShowChanges";
constexpr const char* kFrameLoopTick = "frameLoopTick";

std::string scratchCopyOfTheDemoGame() {
    const auto folder = std::filesystem::temp_directory_path() / "vivo-bench-window-game";
    // A recursive copy without an overwrite option fails on a file that already exists, so the
    // folder left by an earlier run has to go first.
    std::filesystem::remove_all(folder);
    std::filesystem::copy(vivo::bench::kDemoGame, folder, std::filesystem::copy_options::recursive);
    return folder.string();
}

// A new picture every iteration, shown by `show`.
void drawNewPictures(benchmark::State& state, void (vivo::DesktopWindow::*show)()) {
    std::string error;
    auto window = vivo::DesktopWindow::create("bench", {1280, 960}, &error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The label names the video driver and renderer in use, because timings from different ones
    // cannot be compared.
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(SDL_GetRenderer(SDL_GetWindowFromID(window->sdlWindowId())), &info);
    state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + "/" + info.name);

    auto view = std::make_shared<vivo::VivoZizEzererevRenderView>();
    window->mount(view, {0, 0, 1280, 960});
    std::vector<uint32_t> frame(320 * 240);
    uint32_t shade = 0;
    for (auto _ : state) {
        // Filling the pixels and handing them to the view stay off the clock; only the call
        // through `show` is timed.
        state.PauseTiming();
        for (auto& pixel : frame) {
            // The shade runs on across iterations, so a picture differs from the one before: the
            // first holds 1 to 76800, the second starts at 76801.
            pixel = ++shade;
        }
        view->presentFrameData({reinterpret_cast<const uint8_t*>(frame.data()), frame.size() * 4},
                               320, 240, RETRO_PIXEL_FORMAT_XRGB8888, 320 * 4);
        state.ResumeTiming();
        (*window.*show)();
    }
    // With fewer uploads than iterations, some timed calls drew without the upload this benchmark
    // means to include, so the result is turned into an error.
    if (window->uploads() < uint64_t(state.iterations())) {
        state.SkipWithError("a picture was not uploaded");
    }
}

void windowDraw(benchmark::State& state) {
    drawNewPictures(state, &vivo::DesktopWindow::redraw);
}

void windowShowChanges(benchmark::State& state) {
    drawNewPictures(state, &vivo::DesktopWindow::showChanges);
}

void frameLoopTick(benchmark::State& state) {
    // The factory drops the callback it is given, so the link cannot tick the runtime and the
    // stepFrame calls below are the ticks that get timed.
    vivo::DisplayLink::setFactory([](std::function<void()>, vivo::DisplayLink::FrameRateRange) {
        return std::make_unique<IdleLink>();
    });
    auto runtime = std::make_shared<vivo::VivoZizEzererevRuntime>();
    runtime->configureWithGamePath(scratchCopyOfTheDemoGame(), "/tmp", vivo::bench::kDemoCore);
    if (!runtime->startWithError(nullptr)) {
        state.SkipWithError(("start failed: " + runtime->lastError()).c_str());
        // The factory is set through a static call and would outlast this benchmark, so the
        // failure path clears it just as the normal end does.
        vivo::DisplayLink::setFactory(nullptr);
        return;
    }
    runtime->createRenderView();
    for (auto _ : state) {
        runtime->stepFrame();
    }
    runtime->stop();
    vivo::DisplayLink::setFactory(nullptr);
}

// All three share one unit because GetAdjustedRealTime is expressed in the run's own unit, and the
// reporter divides those numbers directly.
BENCHMARK(frameLoopTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(windowDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(windowShowChanges)->Unit(benchmark::kMicrosecond);

// Prints the results as usual, then the window's draw as a share of a tick.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // A failed run has no usable time. Leaving it out of the map also suppresses the
            // ratios that need it.
            if (!run.error_occurred) {
                perIteration_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Either side may be missing, for instance under a benchmark filter, and operator[] would
        // then insert a zero. With a draw of 50 us and a tick of 200 us this prints 0.250.
        if (perIteration_.count(kWindowDraw) != 0 && perIteration_.count(kFrameLoopTick) != 0) {
            std::printf("window draw / frame loop tick = %.3f\n",
                        perIteration_[kWindowDraw] / perIteration_[kFrameLoopTick]);
        }
        if (perIteration_.count(kWindowDraw) != 0 && perIteration_.count(kWindowShowChanges) != 0) {
            std::printf("new picture only / whole window = %.3f\n",
                        perIteration_[kWindowShowChanges] / perIteration_[kWindowDraw]);
        }
    }

  private:
    std::map<std::string, double> perIteration_;
};

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a value already in the environment, so a real driver can still be chosen
    // from outside. Both must be set before SDL starts up.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
