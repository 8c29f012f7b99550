// Ensuring a 50 MB config.ini against what any rewrite of it costs: reading
// the file and writing the same bytes back atomically. "ensure_per_copy" is
// the ratio of the two, measured alternately in the same run.
#include "platform/fs/TextFile.h"
#include "platform/log/SystemLog.h"
#include "runtime/PlayerConfig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kConfigBytes = size_t{50} << 20;

// `piece` repeated to about 50 MB after `head`.
std::string repeated(const std::string& head, const std::string& piece) {
    std::string text = head;
    text.reserve(kConfigBytes);
    while (text.size() + piece.size() <= kConfigBytes) {
        text += piece;
    }
    return text;
}

std::string configOfShape(int shape) {
    switch (shape) {
    case 0: // a huge input section that lacks eight bindings
        return repeated("[Input]\nCANCEL=JOY_A\n", "KEY_NUMBER_0000=JOY_A,JOY_B\n");
    case 1: // line breaks only
        return repeated("", "\n");
    case 2: // CR LF lines, no input section
        return repeated("[Player]\r\n", "Setting=1\r\n");
    default: // blanks around every line
        return repeated("[Input]\n", " \t Key=Value \t \n");
    }
}

const char* const kShapeNames[] = {"key lines", "line breaks only", "CR LF lines",
                                   "blanks around lines"};

class GameFolder {
  public:
    GameFolder() {
        std::string pattern = "/tmp/vivo-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        std::filesystem::create_directory(root_ + "/easyrpg-player");
    }
    ~GameFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::string& root() const { return root_; }
    std::string configPath() const { return root_ + "/easyrpg-player/config.ini"; }

  private:
    std::string root_;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void ensureHugeConfig(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    state.SetLabel(kShapeNames[shape]);
    const std::string original = configOfShape(shape);
    const GameFolder game;
    const std::string path = game.configPath();
    vivo::ScopedLogCapture quiet;
    double ensuring = 0;
    double copying = 0;
    for (auto _ : state) {
        // Each round starts from the file as the user left it, on disk.
        if (!vivo::fs::writeAtomically(path, original)) {
            state.SkipWithError("cannot write the file");
            break;
        }
        auto start = Clock::now();
        vivo::ensurePlayerConfig(game.root());
        const double ensured = secondsSince(start);
        ensuring += ensured;
        state.SetIterationTime(ensured);

        start = Clock::now();
        const auto bytes = vivo::fs::readBytes(path);
        if (!bytes || !vivo::fs::writeAtomically(path, std::string(bytes->begin(), bytes->end()))) {
            state.SkipWithError("cannot copy the file");
            break;
        }
        copying += secondsSince(start);
    }
    if (quiet.lines().size() != static_cast<size_t>(state.iterations()) ||
        !quiet.lines().front().starts_with("[VivoZizEzererev][iOS] config.ini ensured at ")) {
        state.SkipWithError("the file was not ensured");
    }
    state.counters["ensure_per_copy"] = ensuring / copying;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * original.size()));
}

BENCHMARK(ensureHugeConfig)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
