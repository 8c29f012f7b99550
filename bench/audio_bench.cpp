// The audio path's costs against memcpy of the same bytes, and its bounds
// under x20 fast-forward with the demo core on the SDL device.
#include "audio/AudioPlayback.h"
#include "platform/audio/SdlAudioQueue.h"
#include "platform/display/DisplayLink.h"
#include "platform/display/UnthrottledDisplayLink.h"
#include "platform/loop/MainQueue.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/CoreCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFramesPerCall = 800; // the demo core's batch
constexpr uint32_t kBufferBytes = 4096;
constexpr int kOpsPerSample = 5; // timed together, so the clock's own cost stays small

// A queue that takes every buffer back at once, so only the callback is timed.
class NullQueue final : public vivo::AudioQueue {
  public:
    vivo::AudioStatus allocateBuffer(uint32_t, vivo::AudioQueueBuffer**) override {
        return vivo::kAudioStatusOk;
    }
    vivo::AudioStatus enqueueBuffer(vivo::AudioQueueBuffer*) override {
        return vivo::kAudioStatusOk;
    }
    vivo::AudioStatus start() override { return vivo::kAudioStatusOk; }
    vivo::AudioStatus stop() override { return vivo::kAudioStatusOk; }
};

std::vector<int16_t> toneFrames(size_t frames) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i * 37);
    }
    return samples;
}

// An active runtime at 48 kHz with a queue buffer to refill.
struct AudioPath {
    AudioPath() {
        runtime->setAudioSampleRate(48000);
        vivo::setActiveRuntime(runtime);
        buffer.mAudioDataBytesCapacity = kBufferBytes;
        buffer.mAudioData = bytes.data();
    }
    ~AudioPath() { vivo::setActiveRuntime(nullptr); }
    void refill() { vivo::audioQueueOutputCallback(runtime.get(), &queue, &buffer); }
    void drain() {
        while (runtime->audioBufferedBytes() > 0) {
            refill();
        }
    }

    std::shared_ptr<vivo::VivoZizEzererevRuntime> runtime =
        std::make_shared<vivo::VivoZizEzererevRuntime>();
    NullQueue queue;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kBufferBytes);
    vivo::AudioQueueBuffer buffer;
};

template <typename Work> double secondsFor(Work&& work) {
    const auto began = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - began).count();
}

// A batch of 800 frames into a buffer below its limit: a plain append.
void batch800(benchmark::State& state) {
    AudioPath path;
    const auto samples = toneFrames(kFramesPerCall);
    for (auto _ : state) {
        path.drain();
        state.SetIterationTime(secondsFor([&] {
            for (int i = 0; i < kOpsPerSample; ++i) {
                benchmark::DoNotOptimize(
                    vivo::audioSampleBatchCallback(samples.data(), kFramesPerCall));
            }
        }));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kOpsPerSample * kFramesPerCall * 4);
}

// The same into a full buffer: the oldest 800 frames go first (fast-forward).
void batch800AtTheLimit(benchmark::State& state) {
    AudioPath path;
    const auto samples = toneFrames(kFramesPerCall);
    for (int i = 0; i < 10; ++i) {
        vivo::audioSampleBatchCallback(samples.data(), kFramesPerCall);
    }
    for (auto _ : state) {
        state.SetIterationTime(secondsFor([&] {
            for (int i = 0; i < kOpsPerSample; ++i) {
                benchmark::DoNotOptimize(
                    vivo::audioSampleBatchCallback(samples.data(), kFramesPerCall));
            }
        }));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kOpsPerSample * kFramesPerCall * 4);
}

// The output callback with a full buffer's worth waiting: one 4096-byte copy.
void outputCallback(benchmark::State& state) {
    AudioPath path;
    const auto samples = toneFrames(kOpsPerSample * kBufferBytes / 4);
    for (auto _ : state) {
        vivo::audioSampleBatchCallback(samples.data(), samples.size() / 2);
        state.SetIterationTime(secondsFor([&] {
            for (int i = 0; i < kOpsPerSample; ++i) {
                path.refill();
            }
        }));
        benchmark::DoNotOptimize(path.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kOpsPerSample * kBufferBytes);
}

// The output callback with nothing waiting: 4096 bytes of silence.
void outputCallbackDry(benchmark::State& state) {
    AudioPath path;
    for (auto _ : state) {
        state.SetIterationTime(secondsFor([&] {
            for (int i = 0; i < kOpsPerSample; ++i) {
                path.refill();
            }
        }));
        benchmark::DoNotOptimize(path.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kOpsPerSample * kBufferBytes);
}

// The yardstick: memcpy of the same bytes, timed the same way.
void memcpyBytes(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    std::vector<uint8_t> source(count, 7);
    std::vector<uint8_t> target(count * kOpsPerSample);
    for (auto _ : state) {
        state.SetIterationTime(secondsFor([&] {
            for (int i = 0; i < kOpsPerSample; ++i) {
                std::memcpy(target.data() + i * count, source.data(), count);
            }
            benchmark::ClobberMemory();
        }));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kOpsPerSample * int64_t(count));
}

BENCHMARK(batch800)->UseManualTime();
BENCHMARK(batch800AtTheLimit)->UseManualTime();
BENCHMARK(memcpyBytes)->Arg(kFramesPerCall * 4)->UseManualTime();
BENCHMARK(outputCallback)->UseManualTime();
BENCHMARK(outputCallbackDry)->UseManualTime();
BENCHMARK(memcpyBytes)->Arg(kBufferBytes)->UseManualTime();

// --- x20 fast-forward with the demo core on the SDL device ---

constexpr double kSampleRate = 48000;
constexpr size_t kLimitBytes = 23040; // 120 ms at 48 kHz
// 120 ms waiting in the buffer plus three queue buffers of 1024 frames.
constexpr double kDelayBoundMs = 120.0 + 3 * 1024 / kSampleRate * 1000.0;

// Sits between the core and the runtime, and between the device and the
// runtime. Every frame the core offers is replaced by its serial number (left
// the low half, right the high half; the byte count is unchanged), so each
// played buffer tells which frames reached the device and when they had been
// taken in.
struct Probe {
    static inline Probe* current = nullptr;

    struct Intake {
        uint32_t firstStamp;
        Clock::time_point at;
    };
    vivo::VivoZizEzererevRuntime* runtime = nullptr;
    vivo::AudioQueueOutputCallback runtimeCallback = nullptr;
    void* runtimeUserData = nullptr;
    std::vector<Intake> intakes;
    std::vector<int16_t> stamped;
    uint32_t nextStamp = 1; // 0 is silence
    size_t maxDepth = 0;
    std::vector<float> delaysMs; // one per frame heard
    std::optional<Clock::time_point> lastPlayed;
    double longestGapMs = 0; // between played buffers; 21.3 ms while the device keeps time

    static size_t batch(const int16_t*, size_t frames) {
        Probe& probe = *current;
        probe.stamped.resize(frames * 2);
        probe.intakes.push_back({probe.nextStamp, Clock::now()});
        for (size_t i = 0; i < frames; ++i, ++probe.nextStamp) {
            probe.stamped[2 * i] = static_cast<int16_t>(probe.nextStamp & 0xFFFF);
            probe.stamped[2 * i + 1] = static_cast<int16_t>(probe.nextStamp >> 16);
        }
        const size_t taken = vivo::audioSampleBatchCallback(probe.stamped.data(), frames);
        probe.maxDepth = std::max(probe.maxDepth, probe.runtime->audioBufferedBytes());
        return taken;
    }

    static void played(void* userData, vivo::AudioQueue* queue, vivo::AudioQueueBuffer* buffer) {
        Probe& probe = *static_cast<Probe*>(userData);
        const auto now = Clock::now();
        // Counted once sound flows: the primed silence says nothing of the device.
        if (probe.lastPlayed) {
            probe.longestGapMs = std::max(
                probe.longestGapMs,
                std::chrono::duration<double, std::milli>(now - *probe.lastPlayed).count());
        }
        if (!probe.delaysMs.empty()) {
            probe.lastPlayed = now;
        }
        const auto* bytes = static_cast<const uint8_t*>(buffer->mAudioData);
        for (uint32_t offset = 0; offset + 4 <= buffer->mAudioDataByteSize; offset += 4) {
            uint32_t stamp = 0;
            std::memcpy(&stamp, bytes + offset, 4);
            if (stamp == 0) {
                continue;
            }
            const auto intake = std::upper_bound(
                probe.intakes.begin(), probe.intakes.end(), stamp,
                [](uint32_t value, const Intake& entry) { return value < entry.firstStamp; });
            probe.delaysMs.push_back(
                std::chrono::duration<float, std::milli>(now - std::prev(intake)->at).count());
        }
        probe.runtimeCallback(probe.runtimeUserData, queue, buffer);
    }
};

struct DemoGameFolder {
    DemoGameFolder() {
        std::string pattern = "/tmp/vivo-bench-XXXXXX";
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
        std::ofstream(path + "/RPG_RT.ldb") << "LcfDataBase";
        std::ofstream(path + "/RPG_RT.lmt") << "LcfMapTree";
    }
    ~DemoGameFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Arg 0: a 60 Hz display link; 1: ticks back to back.
void fastForwardX20(benchmark::State& state) {
    const bool unthrottled = state.range(0) == 1;
    const auto duration = std::chrono::seconds(3);
    const std::string corePath = VIVO_APP_DIR "/Frameworks/LibretroCore.framework/LibretroCore";
    DemoGameFolder game;
    auto runtime = std::make_shared<vivo::VivoZizEzererevRuntime>();
    Probe probe;
    probe.runtime = runtime.get();
    Probe::current = &probe;
    vivo::AudioQueue::setFactory([&probe](const vivo::AudioStreamBasicDescription& format,
                                          vivo::AudioQueueOutputCallback callback, void* userData,
                                          vivo::MainQueue& loop,
                                          std::unique_ptr<vivo::AudioQueue>& queue) {
        probe.runtimeCallback = callback;
        probe.runtimeUserData = userData;
        return vivo::sdlAudioQueueFactory()(format, &Probe::played, &probe, loop, queue);
    });
    vivo::DisplayLink::setFactory(unthrottled ? vivo::unthrottledDisplayLinkFactory() : nullptr);

    for (auto _ : state) {
        runtime->setFastMultiplier(20);
        runtime->configureWithGamePath(game.path, game.path, corePath);
        if (!runtime->startWithError(nullptr) || !runtime->hasAudioQueue()) {
            state.SkipWithError(("start failed: " + runtime->lastError()).c_str());
            break;
        }
        // Between the core and the runtime: the same library handle.
        void* core = ::dlopen(corePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        auto setBatch = reinterpret_cast<retro_set_audio_sample_batch_fn>(
            ::dlsym(core, "retro_set_audio_sample_batch"));
        setBatch(&Probe::batch);
        ::dlclose(core);

        const auto end = Clock::now() + duration;
        vivo::MainQueue::main().runUntil([&] { return Clock::now() >= end; }, duration * 2);
        runtime->stop();
    }

    vivo::DisplayLink::setFactory(nullptr);
    vivo::AudioQueue::setFactory(nullptr);
    Probe::current = nullptr;
    auto& delays = probe.delaysMs;
    std::sort(delays.begin(), delays.end());
    const auto quantile = [&](double q) {
        return delays.empty() ? 0.0 : double(delays[size_t(q * double(delays.size() - 1))]);
    };
    const double offered = double(runtime->audioFramesQueued());
    state.counters["ticks"] = double(runtime->ticks());
    state.counters["depth_max_B"] = double(probe.maxDepth);
    state.counters["depth/limit"] = double(probe.maxDepth) / double(kLimitBytes);
    state.counters["delay_p50_ms"] = quantile(0.5);
    state.counters["delay_p99_ms"] = quantile(0.99);
    state.counters["delay_max_ms"] = quantile(1.0);
    state.counters["p99/bound"] = quantile(0.99) / kDelayBoundMs;
    state.counters["max/bound"] = quantile(1.0) / kDelayBoundMs;
    // Frames heard later than the bound: the device thread was held up.
    state.counters["over_bound"] =
        double(delays.end() - std::upper_bound(delays.begin(), delays.end(), float(kDelayBoundMs)));
    state.counters["played_gap_max_ms"] = probe.longestGapMs;
    state.counters["heard/offered"] = offered > 0 ? double(delays.size()) / offered : 0.0;
    if (probe.maxDepth > kLimitBytes) {
        state.SkipWithError("the buffer went past its limit");
    }
}

BENCHMARK(fastForwardX20)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false)
    ->Unit(benchmark::kMillisecond);

// Prints, per fast-forward setting, the worst delay of its runs as a share of
// the bound, and how many runs went past the bound.
class WorstDelayReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto share = run.counters.find("max/bound");
            if (run.error_occurred || run.run_type != Run::RT_Iteration ||
                share == run.counters.end()) {
                continue;
            }
            Worst& worst = worst_[run.run_name.str()];
            worst.share = std::max(worst.share, double(share->second));
            worst.runs += 1;
            worst.over += share->second > 1.0 ? 1 : 0;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, worst] : worst_) {
            std::printf("%s worst of %d runs: delay %.2fx the bound, over it in %d\n", name.c_str(),
                        worst.runs, worst.share, worst.over);
        }
    }

  private:
    struct Worst {
        double share = 0;
        int runs = 0;
        int over = 0;
    };
    std::map<std::string, Worst> worst_;
};

} // namespace

int main(int argc, char** argv) {
    // No sound card needed: SDL's dummy device plays in real time.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    vivo::MainQueue::main().bindToCurrentThread();
    benchmark::Initialize(&argc, argv);
    WorstDelayReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
