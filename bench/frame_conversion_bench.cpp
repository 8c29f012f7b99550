// Frame conversion against memcpy of the output bytes and SDL's converter.
#include "frame/FrameConversion.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

struct Format {
    int64_t code;
    int bytesPerPixel;
    Uint32 sdlSource;
};

constexpr Format kFormats[] = {
    {0, 2, SDL_PIXELFORMAT_RGB555},
    {1, 4, SDL_PIXELFORMAT_RGB888},
    {2, 2, SDL_PIXELFORMAT_RGB565},
};

std::vector<uint8_t> sourceFrame(int width, int height, int bytesPerPixel) {
    std::vector<uint8_t> frame(size_t(width) * height * bytesPerPixel);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    return frame;
}

void convertFrame(benchmark::State& state) {
    const auto& format = kFormats[state.range(0)];
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    const auto frame = sourceFrame(width, height, format.bytesPerPixel);
    for (auto _ : state) {
        auto out = vivo::convertFrameToRgba(frame, width, height, format.code,
                                            uint64_t(width) * format.bytesPerPixel);
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}

void memcpyOutput(benchmark::State& state) {
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    const auto source = sourceFrame(width, height, 4);
    for (auto _ : state) {
        // The same fresh allocation the conversion makes, then a plain copy.
        vivo::PixelBytes out(source.size());
        std::memcpy(out.data(), source.data(), source.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}

void sdlConvertPixels(benchmark::State& state) {
    const auto& format = kFormats[state.range(0)];
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    const auto frame = sourceFrame(width, height, format.bytesPerPixel);
    for (auto _ : state) {
        vivo::PixelBytes out(size_t(width) * height * 4);
        // ABGR8888 is R, G, B, A in memory on little-endian machines.
        SDL_ConvertPixels(width, height, format.sdlSource, frame.data(),
                          width * format.bytesPerPixel, SDL_PIXELFORMAT_ABGR8888, out.data(),
                          width * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}

// The copy a conversion is measured against: the same output bytes written
// with memcpy from a source of the same pixel size (a 16-bit row is copied
// twice to fill its 4-byte-per-pixel output row).
void copyAsBaseline(const std::vector<uint8_t>& frame, int width, int height, int bytesPerPixel,
                    vivo::PixelBytes& out) {
    if (bytesPerPixel == 4) {
        std::memcpy(out.data(), frame.data(), out.size());
        return;
    }
    const size_t rowIn = size_t(width) * 2;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.data() + size_t(y) * width * 4;
        std::memcpy(row, frame.data() + y * rowIn, rowIn);
        std::memcpy(row + rowIn, frame.data() + y * rowIn, rowIn);
    }
}

// Conversion into a reused picture buffer (as the frame loop does) and its
// memcpy baseline, timed alternately in the same iterations: the ratio holds
// even while other work shares the machine.
void conversionAgainstCopy(benchmark::State& state) {
    const auto& format = kFormats[state.range(0)];
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    const auto frame = sourceFrame(width, height, format.bytesPerPixel);
    vivo::PixelBytes converted(size_t(width) * height * 4);
    vivo::PixelBytes copied(converted.size());
    using Clock = std::chrono::steady_clock;
    Clock::duration converting{};
    Clock::duration copying{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!vivo::convertFrameInto(frame, width, height, format.code,
                                    uint64_t(width) * format.bytesPerPixel, converted)) {
            state.SkipWithError("conversion refused the frame");
            return;
        }
        benchmark::ClobberMemory();
        const auto convertedAt = Clock::now();
        copyAsBaseline(frame, width, height, format.bytesPerPixel, copied);
        benchmark::ClobberMemory();
        copying += Clock::now() - convertedAt;
        converting += convertedAt - start;
    }
    const double iterations = double(state.iterations());
    const double convertUs = std::chrono::duration<double, std::micro>(converting).count();
    const double copyUs = std::chrono::duration<double, std::micro>(copying).count();
    state.counters["convert_us"] = convertUs / iterations;
    state.counters["memcpy_us"] = copyUs / iterations;
    state.counters["ratio"] = convertUs / copyUs;
}

void sizes(benchmark::internal::Benchmark* bench) {
    for (int format = 0; format < 3; ++format) {
        bench->Args({format, 320, 240});
        bench->Args({format, 640, 480});
    }
    bench->ArgNames({"fmt", "w", "h"});
}

BENCHMARK(convertFrame)->Apply(sizes);
BENCHMARK(memcpyOutput)->Apply(sizes);
BENCHMARK(sdlConvertPixels)->Apply(sizes);
BENCHMARK(conversionAgainstCopy)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
