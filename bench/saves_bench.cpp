// A scan of a crowded save folder against a plain listing of it, and the time
// from a save file's write to its event.
#include "platform/fs/FolderListing.h"
#include "platform/loop/MainQueue.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "saves/SaveFileName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// <temporary>/saves holding `saveFiles` save files and `otherFiles` other
// files; removed with everything in it at the end.
class SaveFolder {
  public:
    SaveFolder(int saveFiles, int otherFiles) {
        // mkdtemp fills in the X's in place, so the pattern has to be a writable string and holds
        // the real folder name afterwards.
        std::string pattern = "/tmp/vivo-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        saves_ = root_ + "/saves";
        std::filesystem::create_directory(saves_);
        // Numbers start at 1 and carry no zero padding: Save1.lsd to Save100.lsd for the
        // benchmarks that ask for 100 saves and then check that count.
        for (int i = 1; i <= saveFiles; ++i) {
            write("Save" + std::to_string(i) + ".lsd", std::string(4096, 's'));
        }
        for (int i = 1; i <= otherFiles; ++i) {
            write("asset" + std::to_string(i) + ".png", std::string(512, 'a'));
        }
    }
    ~SaveFolder() {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::string& root() const { return root_; }
    const std::string& saves() const { return saves_; }
    void write(const std::string& name, const std::string& contents) const {
        // The temporary stream closes at the end of the statement, so the contents have been
        // handed to the system when write returns.
        std::ofstream(saves_ + "/" + name, std::ios::binary) << contents;
    }

  private:
    std::string root_;
    std::string saves_;
};

// A runtime watching the folder, as during a run.
std::shared_ptr<vivo::VivoZizEzererevRuntime> watching(const SaveFolder& folder) {
    // Binds the main queue to the benchmark's thread, which later turns it through runUntil.
    vivo::MainQueue::main().bindToCurrentThread();
    auto runtime = std::make_shared<vivo::VivoZizEzererevRuntime>();
    runtime->configureWithGamePath(folder.root(), folder.saves(), std::nullopt);
    runtime->startSaveWatcherIfNeeded();
    if (!runtime->hasSaveDirWatcher()) {
        throw std::runtime_error("no folder watch");
    }
    return runtime;
}

// Takes the descriptor before stopping the watch, to have a number to ask about afterwards. The
// handler goes first because it refers to the caller's local variables. The loop is then turned
// until fcntl fails on the descriptor, meaning it is closed, or two seconds have passed; callers
// do this before their SaveFolder removes the folder.
void unwatch(vivo::VivoZizEzererevRuntime& runtime) {
    const int descriptor = runtime.saveDirFd();
    runtime.setSaveEventHandler(nullptr);
    runtime.stopSaveWatcher();
    vivo::MainQueue::main().runUntil([&] { return ::fcntl(descriptor, F_GETFD) == -1; }, 2s);
}

void plainListing(benchmark::State& state) {
    const SaveFolder folder(100, 1000);
    for (auto _ : state) {
        auto names = vivo::fs::folderEntryNames(folder.saves());
        benchmark::DoNotOptimize(names.data());
    }
}

// The least a scan must do: list the folder, test each name and read the
// size and time of the saves.
void listingNameTestStat(benchmark::State& state) {
    // The same 100 saves and 1000 other files as in saveFolderScan, so that the ratio printed at
    // the end compares equal work.
    const SaveFolder folder(100, 1000);
    struct Seen {
        off_t size;
        timespec modified;
    };
    std::vector<Seen> seen;
    for (auto _ : state) {
        // clear keeps the capacity, so later rounds do not pay for growing the vector again.
        seen.clear();
        DIR* listing = ::opendir(folder.saves().c_str());
        if (listing == nullptr) {
            state.SkipWithError("opendir failed");
            break;
        }
        while (const dirent* entry = ::readdir(listing)) {
            struct stat info {};
            // The name test comes first, so only the saves cost a stat, not the 1000 other files.
            // Going through the listing's descriptor spares building a full path for each entry.
            if (vivo::isSaveFileName(entry->d_name) &&
                ::fstatat(::dirfd(listing), entry->d_name, &info, 0) == 0) {
                seen.push_back({info.st_size, info.st_mtim});
            }
        }
        ::closedir(listing);
        benchmark::DoNotOptimize(seen.data());
    }
    if (seen.size() != 100) {
        state.SkipWithError("the listing did not find the 100 saves");
    }
}

void saveFolderScan(benchmark::State& state) {
    const SaveFolder folder(100, 1000);
    auto runtime = watching(folder);
    for (auto _ : state) {
        runtime->scanSaveDirectoryAndEmitChangesWithSource("ios-vnode");
    }
    // One fingerprint is expected for each save; a different count means that the time measured
    // was not that of the intended scan.
    if (runtime->saveFingerprints().size() != 100) {
        state.SkipWithError("the scan did not find the 100 saves");
    }
    unwatch(*runtime);
}

// Writes 200 save files one after the other and measures how long each takes
// to reach the handler: the 120 ms gathering delay plus the folder watch,
// the loop and the scan.
void writeToEventLatency(benchmark::State& state) {
    constexpr int kWrites = 200;
    for (auto _ : state) {
        // Starts empty, so each write below creates a new file.
        const SaveFolder folder(0, 0);
        auto runtime = watching(folder);
        std::vector<Clock::time_point> delivered;
        runtime->setSaveEventHandler([&](const std::optional<vivo::SaveEventRecord>&) {
            delivered.push_back(Clock::now());
        });
        std::vector<double> latencies;
        for (int i = 1; i <= kWrites; ++i) {
            // Taken before the write, so creating and filling the file counts towards the latency.
            const auto written = Clock::now();
            folder.write("Save" + std::to_string(i) + ".lsd", "LcfSaveData");
            // The next write waits for this event, so two writes cannot share one gathering delay.
            // At 120 ms or more each, 200 writes take at least 24 seconds.
            if (!vivo::MainQueue::main().runUntil(
                    [&] { return delivered.size() == static_cast<size_t>(i); }, 2s)) {
                state.SkipWithError("a write was not reported");
                break;
            }
            latencies.push_back(
                std::chrono::duration<double, std::milli>(delivered.back() - written).count());
        }
        unwatch(*runtime);
        // After a timeout there are fewer than 200 latencies, and the fixed positions below would
        // not fit them.
        if (latencies.size() != kWrites) {
            break;
        }
        std::sort(latencies.begin(), latencies.end());
        // Positions in the sorted list count from 0: p50 is index 99, the 100th smallest of 200,
        // and p99 is index 197, the 198th, with two slower ones above it.
        state.counters["p50_ms"] = latencies[kWrites / 2 - 1];
        state.counters["p99_ms"] = latencies[kWrites * 99 / 100 - 1];
        state.counters["max_ms"] = latencies.back();
        state.counters["min_ms"] = latencies.front();
    }
}

BENCHMARK(plainListing)->Unit(benchmark::kMicrosecond);
BENCHMARK(listingNameTestStat)->Unit(benchmark::kMicrosecond);
BENCHMARK(saveFolderScan)->Unit(benchmark::kMicrosecond);
// One iteration already holds 200 measured writes, and the counters describe that one round.
BENCHMARK(writeToEventLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints the scan's time as a multiple of the least work it must do.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Leaves out failed runs and aggregates such as means, which repetitions add; with
            // repetitions, the last one's time stays.
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                // The time is per iteration in the benchmark's own unit. The ratio holds because
                // both benchmarks use microseconds.
                cpuTimes_[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // The lookup needs the exact reported names; giving either benchmark arguments would add a
        // suffix to its name and the ratio would no longer be printed.
        const auto baseline = cpuTimes_.find("listingNameTestStat");
        const auto scan = cpuTimes_.find("saveFolderScan");
        // A filter on the command line can leave either benchmark out; then there is nothing to
        // compare.
        if (baseline == cpuTimes_.end() || scan == cpuTimes_.end() || baseline->second <= 0.0) {
            return;
        }
        std::printf("saveFolderScan %.2fx listing + name test + stat of the same entries\n",
                    scan->second / baseline->second);
    }

  private:
    std::map<std::string, double> cpuTimes_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // A main of its own, in place of BENCHMARK_MAIN, lets the run use this reporter.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
