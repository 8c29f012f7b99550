#!/usr/bin/env bash
# Builds with warnings as errors and runs every suite, the real-core suite
# included when the real core's source archives are at hand (it builds the
# core once per machine; see scripts/build-real-core.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev
cmake --build --preset dev
if fixtures="$(bash scripts/find-real-core-fixtures.sh)"; then
  started=$SECONDS
  VIVO_REAL_CORE="$(bash scripts/build-real-core.sh)"
  echo "test.sh: the real core is $VIVO_REAL_CORE ($((SECONDS - started)) s to build or find)" >&2
  export VIVO_REAL_CORE VIVO_EASYRPG_DIR="$fixtures"
else
  echo "test.sh: no source archives of the real core here (set VIVO_EASYRPG_DIR):" \
    "the real-core suite will be skipped" >&2
fi
ctest --preset dev
