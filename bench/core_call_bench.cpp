// What recording a call into the core costs: an empty function called through
// CoreEntry, against the same function called through its plain pointer.
#include "runtime/CoreEntry.h"

#include <benchmark/benchmark.h>

namespace {

void emptyEntry() {
    benchmark::ClobberMemory();
}

using EntryPointer = void (*)();

void plainPointer(benchmark::State& state) {
    EntryPointer entry = &emptyEntry;
    for (auto _ : state) {
        benchmark::DoNotOptimize(entry);
        entry();
    }
}

void recordedEntry(benchmark::State& state) {
    vivo::CoreEntry<EntryPointer> entry("retro_run");
    entry = &emptyEntry;
    for (auto _ : state) {
        benchmark::DoNotOptimize(entry);
        entry();
    }
}

BENCHMARK(plainPointer);
BENCHMARK(recordedEntry);

} // namespace

BENCHMARK_MAIN();
