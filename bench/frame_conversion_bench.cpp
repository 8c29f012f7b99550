// Frame conversion against memcpy of the output bytes and SDL's converter.
#include "frame/FrameConversion.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
