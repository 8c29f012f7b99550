#!/usr/bin/env bash
# Builds with warnings as errors and runs every suite.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev
cmake --build --preset dev
ctest --preset dev
