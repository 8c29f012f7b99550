// Inspecting a game folder whose RPG_RT.ini is 1 MB of hostile shapes, against
// reading that file: "inspect_per_read" is the ratio of the two, measured
// alternately in the same run.
#include "platform/fs/TextFile.h"
#include "runtime/GameFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kIniBytes = 1 << 20;

// `piece` repeated to about 1 MB, between `head` and `tail`.
std::string repeated(const std::string& head, const std::string& piece, const std::string& tail) {
    std::string text = head;
    while (text.size() + piece.size() + tail.size() <= kIniBytes) {
        text += piece;
    }
    return text + tail;
}

std::string iniOfShape(int shape) {
    switch (shape) {
    case 0: // the value after blanks that run almost to the end
        return "[RPG_RT]\nRTP=" + std::string(kIniBytes - 15, ' ') + "x";
    case 1: // line breaks only, no RTP line
        return repeated("[RPG_RT]", "\n", "");
    case 2: // long lines of text, the RTP line last
        return repeated("[RPG_RT]\n", std::string(65535, 'a') + "\n", "RTP=2000\n");
    case 3: // many lines that start like the RTP line
        return repeated("[RPG_RT]\r\n", "  RTP  \r\n", "RTP=2000\r\n");
    case 4: // blanks at every line start
        return repeated("[RPG_RT]\n", std::string(1000, ' ') + "\n", "");
    default: // an ordinary file, made long
        return repeated("[RPG_RT]\n", "FullPackageFlag=1\nGameTitle=Demo\n", "RTP=2000\n");
    }
}

const char* const kShapeNames[] = {"RTP= then blanks", "line breaks only",  "long lines",
                                   "RTP-like lines",   "blank line starts", "ordinary"};

class GameFolder {
  public:
    explicit GameFolder(const std::string& ini) {
        std::string pattern = "/tmp/vivo-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        std::ofstream(root_ + "/RPG_RT.ldb", std::ios::binary) << "db";
        std::ofstream(iniPath(), std::ios::binary) << ini;
    }
    ~GameFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::string& root() const { return root_; }
    std::string iniPath() const { return root_ + "/RPG_RT.ini"; }

  private:
    std::string root_;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void inspectHostileIni(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    state.SetLabel(kShapeNames[shape]);
    const GameFolder folder(iniOfShape(shape));
    double inspecting = 0;
    double reading = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const vivo::GameFolderInspection inspection = vivo::inspectGameFolder(folder.root());
        benchmark::DoNotOptimize(inspection.rtpEntry.data());
        const double inspected = secondsSince(start);
        inspecting += inspected;
        state.SetIterationTime(inspected);

        start = Clock::now();
        const auto bytes = vivo::fs::readBytes(folder.iniPath());
        benchmark::DoNotOptimize(bytes->data());
        reading += secondsSince(start);
    }
    state.counters["inspect_per_read"] = inspecting / reading;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kIniBytes));
}

BENCHMARK(inspectHostileIni)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
