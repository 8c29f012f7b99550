#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with: its own,
# those the real interpreter core builds with (scripts/build-real-core.sh),
# and the X server, key typer and X libraries its end-to-end tests play it
# through.
set -euo pipefail
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build pkg-config git clang-format clang libclang-rt-14-dev \
  libuv1-dev libsdl2-dev libjavascriptcoregtk-4.1-dev libpcre2-dev libpng-dev \
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev \
  libsqlite3-dev libcurl4-openssl-dev libssl-dev libzip-dev python3 \
  libicu-dev libexpat1-dev zlib1g-dev libfreetype-dev libinih-dev libfmt-dev \
  libpixman-1-dev libvorbis-dev libmpg123-dev libspeexdsp-dev libsndfile1-dev liblhasa-dev \
  libharfbuzz-dev \
  xvfb xauth xdotool libx11-dev libgl1-mesa-dri libglx-mesa0
# Node runs vivo-bundle; the build installs its esbuild from the npm registry
# with `npm ci` and the committed lockfile. A newer Node already on the
# machine is kept.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends nodejs npm
fi
