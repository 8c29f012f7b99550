// Cost of one input query as the core makes it, against a call of an empty
// function through the same kind of pointer, in one run.
#include "frame/ControllerPolling.h"
#include "libretro/libretro.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/CoreCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

using InputState = int16_t (*)(unsigned, unsigned, unsigned, unsigned);

__attribute__((noinline)) int16_t emptyInputState(unsigned, unsigned, unsigned, unsigned) {
    return 0;
}

// What a game in play leaves behind: a few buttons and a few dozen keys.
struct ActiveInput {
    ActiveInput() {
        runtime->setButton("a", true);
        runtime->setButton("r2", true);
        for (int64_t key = 8; key < 64; ++key) {
            runtime->setKeyboardKey(key, key % 4 == 0);
        }
        vivo::controllerButtonStates.fill(0);
        vivo::controllerAnalogStates.fill(0);
        vivo::setActiveRuntime(runtime);
    }
    ~ActiveInput() { vivo::setActiveRuntime(nullptr); }
    std::shared_ptr<vivo::VivoZizEzererevRuntime> runtime =
        std::make_shared<vivo::VivoZizEzererevRuntime>();
};

void runQueries(benchmark::State& state, InputState query, unsigned device, unsigned index) {
    const ActiveInput input;
    benchmark::DoNotOptimize(query);
    unsigned id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(query(0, device, index, id));
        id = (id + 1) & 15;
    }
}

void EmptyFunction(benchmark::State& state) {
    runQueries(state, emptyInputState, RETRO_DEVICE_JOYPAD, 0);
}
void JoypadQuery(benchmark::State& state) {
    runQueries(state, vivo::inputStateCallback, RETRO_DEVICE_JOYPAD, 0);
}
void AnalogButtonQuery(benchmark::State& state) {
    runQueries(state, vivo::inputStateCallback, RETRO_DEVICE_ANALOG,
               RETRO_DEVICE_INDEX_ANALOG_BUTTON);
}
void KeyboardQuery(benchmark::State& state) {
    runQueries(state, vivo::inputStateCallback, RETRO_DEVICE_KEYBOARD, 0);
}

// For scale: a joypad entry found the way a string-keyed table would need,
// by formatting "j:%u" and looking the key up under a lock.
void FormattedKeyLookup(benchmark::State& state) {
    std::mutex lock;
    std::unordered_map<std::string, bool> table;
    for (unsigned id = 0; id < 16; ++id) {
        table["j:" + std::to_string(id)] = id % 3 == 0;
    }
    unsigned id = 0;
    for (auto _ : state) {
        char key[16];
        std::snprintf(key, sizeof key, "j:%u", id);
        std::lock_guard guard(lock);
        const auto entry = table.find(key);
        benchmark::DoNotOptimize(entry != table.end() && entry->second);
        id = (id + 1) & 15;
    }
}

BENCHMARK(EmptyFunction);
BENCHMARK(JoypadQuery);
BENCHMARK(AnalogButtonQuery);
BENCHMARK(KeyboardQuery);
BENCHMARK(FormattedKeyLookup);

// Prints each query's time as a multiple of the empty call's.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                cpuTimes_[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto baseline = cpuTimes_.find("EmptyFunction");
        if (baseline == cpuTimes_.end() || baseline->second <= 0.0) {
            return;
        }
        for (const auto& [name, time] : cpuTimes_) {
            std::printf("%-20s %6.1fx the empty function\n", name.c_str(), time / baseline->second);
        }
    }

  private:
    std::map<std::string, double> cpuTimes_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
