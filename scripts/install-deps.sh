#!/usr/bin/env bash
# Installs the Debian 12 packages the app builds and runs with, and nothing
# more: the tests' own packages come from scripts/install-test-deps.sh.
set -euo pipefail
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  libuv1-dev libsdl2-dev libx11-dev libsdl2-ttf-dev fonts-dejavu-core libjavascriptcoregtk-4.1-dev libpcre2-dev libpng-dev \
  nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev libzip-dev \
  libgl1-mesa-dri libglx-mesa0 curl ca-certificates "$@"
# Node runs vivo-bundle; the build installs its esbuild from the npm registry
# with `npm ci` and the committed lockfile. A newer Node or an npm already on
# the machine is kept.
if ! command -v node >/dev/null; then
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends nodejs
fi
if ! command -v npm >/dev/null; then
  "${sudo_cmd[@]}" bash "$(dirname "$0")/install-npm.sh"
fi
