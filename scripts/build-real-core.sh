#!/usr/bin/env bash
# Builds the RPG_RT interpreter as a libretro core from its pinned source
# archives (or from source folders) and prints the path of the finished
# library. The build takes about 12 minutes on 2 cores, so the library is
# cached outside the clone under a key made of the sources' digests: a
# machine pays it once.
#
#   scripts/build-real-core.sh [--player ARCHIVE|DIR] [--liblcf ARCHIVE|DIR]
#
# Without arguments the archives come from $VIVO_EASYRPG_DIR, or from the
# shared fixtures folder beside the clone. The cache is $VIVO_CORE_CACHE,
# else ${XDG_CACHE_HOME:-~/.cache}/vivo/real-core. Packages: see
# scripts/install-test-deps.sh. Progress goes to stderr.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

fixtures="$("$here/scripts/find-real-core-fixtures.sh")" || true
player="" liblcf=""
[ -n "$fixtures" ] && player="$fixtures/player-be2a606.tar.gz" liblcf="$fixtures/liblcf-cb35691.tar.gz"
while [ $# -gt 0 ]; do
  case "$1" in
    --player) player="$2"; shift 2 ;;
    --liblcf) liblcf="$2"; shift 2 ;;
    *) echo "usage: $0 [--player ARCHIVE|DIR] [--liblcf ARCHIVE|DIR]" >&2; exit 2 ;;
  esac
done
for source in "$player" "$liblcf"; do
  if [ -z "$source" ] || [ ! -e "$source" ]; then
    echo "no core sources: name them with --player and --liblcf, or set VIVO_EASYRPG_DIR" >&2
    exit 1
  fi
done

# An archive's digest is its bytes'; a folder's is that of its files' names,
# sizes and modification times.
digest() {
  if [ -d "$1" ]; then
    (cd "$1" && find . -type f -not -path './.git/*' -printf '%P %s %T@\n' | LC_ALL=C sort | sha256sum)
  else
    sha256sum <"$1"
  fi | cut -c1-64
}
# The build's own recipe is part of the key: a changed flag builds anew.
recipe_digest="$(sed -n '/^# recipe$/,$p' "$0" | sha256sum | cut -c1-16)"
key="$(printf '%s %s %s' "$(digest "$player")" "$(digest "$liblcf")" "$recipe_digest" | sha256sum | cut -c1-24)"
cache="${VIVO_CORE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vivo/real-core}"
library="$cache/$key/easyrpg_libretro.so"
mkdir -p "$cache"

# One build per key at a time; a second caller waits and takes the result.
exec 9>"$cache/$key.lock"
flock 9
if [ -f "$library" ]; then
  echo "$library"
  exit 0
fi

work="$cache/$key.work"
rm -rf "$work"
mkdir -p "$work/src"
trap 'rm -rf "$work"' EXIT

# Unpacks an archive (or links a folder) as $work/src/<name>.
unpack() {
  if [ -d "$1" ]; then
    ln -s "$(cd "$1" && pwd)" "$work/src/$2"
  else
    mkdir "$work/src/$2"
    tar xzf "$1" -C "$work/src/$2" --strip-components=1
  fi
}
unpack "$liblcf" liblcf
unpack "$player" player

# recipe
jobs="$(nproc)"
echo "building liblcf (about 4.5 minutes on 2 cores)" >&2
cmake -S "$work/src/liblcf" -B "$work/liblcf-build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DLIBLCF_ENABLE_TOOLS=OFF -DLIBLCF_ENABLE_TESTS=OFF -DLIBLCF_UPDATE_MIMEDB=OFF \
  -DCMAKE_INSTALL_PREFIX="$work/prefix" >"$work/liblcf.log" 2>&1 ||
  { tail -n 40 "$work/liblcf.log" >&2; exit 1; }
cmake --build "$work/liblcf-build" -j "$jobs" >>"$work/liblcf.log" 2>&1 &&
  cmake --install "$work/liblcf-build" >>"$work/liblcf.log" 2>&1 ||
  { tail -n 40 "$work/liblcf.log" >&2; exit 1; }

echo "building the core (about 7.5 minutes on 2 cores)" >&2
cmake -S "$work/src/player" -B "$work/player-build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DPLAYER_TARGET_PLATFORM=libretro -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DPLAYER_ENABLE_TESTS=OFF \
  -DPLAYER_WITH_WILDMIDI=OFF -DPLAYER_WITH_FLUIDSYNTH=OFF -DPLAYER_WITH_FLUIDLITE=OFF \
  -DPLAYER_WITH_XMP=OFF -DPLAYER_WITH_OPUS=OFF -DPLAYER_WITH_SAMPLERATE=OFF \
  >"$work/player.log" 2>&1 || { tail -n 40 "$work/player.log" >&2; exit 1; }
cmake --build "$work/player-build" -j "$jobs" --target easyrpg_libretro >>"$work/player.log" 2>&1 ||
  { tail -n 40 "$work/player.log" >&2; exit 1; }

built="$(find "$work/player-build" -name easyrpg_libretro.so -print -quit)"
[ -n "$built" ] || { echo "the build made no easyrpg_libretro.so" >&2; exit 1; }
mkdir -p "$cache/$key"
cp "$built" "$library.part"
mv "$library.part" "$library"
echo "$library"
