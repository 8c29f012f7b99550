#!/usr/bin/env bash
# Installs the Debian 12 packages the real core builds with, and the X server
# and key typer its end-to-end tests play it through.
set -euo pipefail
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
  cmake ninja-build pkg-config libicu-dev libexpat1-dev libpng-dev zlib1g-dev \
  nlohmann-json3-dev libfreetype-dev libsdl2-dev libinih-dev libfmt-dev libpixman-1-dev \
  libvorbis-dev libmpg123-dev libspeexdsp-dev libsndfile1-dev liblhasa-dev libharfbuzz-dev \
  xvfb xauth xdotool
