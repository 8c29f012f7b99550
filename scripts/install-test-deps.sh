#!/usr/bin/env bash
# Installs what the app needs (scripts/install-deps.sh) and, in the same
# step, what its tests need: the test and benchmark libraries, clang for the
# sanitizer and fuzz builds, the packages the real interpreter core builds
# with (scripts/build-real-core.sh), and the X server, key typer and X
# libraries its end-to-end tests play it through, and Apache with WebDAV
# for the save sync tests.
set -euo pipefail
exec bash "$(dirname "$0")/install-deps.sh" \
  git clang-format clang libclang-rt-14-dev python3 \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libicu-dev libexpat1-dev zlib1g-dev libfreetype-dev libinih-dev libfmt-dev \
  libpixman-1-dev libvorbis-dev libmpg123-dev libspeexdsp-dev libsndfile1-dev liblhasa-dev \
  libharfbuzz-dev \
  xvfb xauth xdotool libx11-dev \
  apache2 apache2-utils
