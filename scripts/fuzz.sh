#!/usr/bin/env bash
# Runs the libFuzzer harnesses.
#   bash scripts/fuzz.sh [SECONDS]          build the fuzz preset, run every harness SECONDS each (60)
#   bash scripts/fuzz.sh --one BIN SEEDS N  one harness, N runs, on a scratch copy of the seeds
# Inputs found by a long run are kept in build-fuzz/corpus/<name>/; a crash leaves its input
# in the working directory as crash-* and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--one" ]; then
    binary=$2 seeds=$3 runs=$4
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # A fixed seed: the same runs every time, so a smoke run cannot flake.
    "$binary" -runs="$runs" -seed=1 -timeout=10 -rss_limit_mb=2048 "$scratch" "$seeds"
    exit 0
fi

seconds=${1:-60}
cmake --preset fuzz
cmake --build --preset fuzz
for binary in build-fuzz/fuzz/*_fuzz; do
    name=$(basename "$binary" _fuzz)
    mkdir -p "build-fuzz/corpus/$name"
    echo "== $name: ${seconds}s"
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        "build-fuzz/corpus/$name" "fuzz/corpus/$name"
done
