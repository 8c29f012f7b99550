#!/usr/bin/env bash
# Key-to-screen latency of the app (the demo app's script and key map) against
# RetroArch from Debian: each on an X server of its own (Xvfb), in a 640x480
# window, both pacing the game at 60 Hz, with the interpreter core on
# TestGame-2000's title. bench/key_latency.c presses Down and Up in turn
# through XTEST at random phase and polls the window's pixels where the
# cursor lands until they change. ROUNDS paired rounds (the order alternates)
# of PRESSES presses each. Prints median, min and max per program over all
# presses, and the app/RetroArch ratio of the medians.
#   bash bench/peer_key_latency.sh [ROUNDS] [PRESSES] [BUILD_DIR]
# Run by hand, never from CI: it installs retroarch, xvfb, x11-utils and
# libxtst-dev with apt-get when they are missing (root, or sudo), and builds
# the interpreter core with scripts/build-real-core.sh when it is not cached.
set -euo pipefail
rounds="${1:-4}"
presses="${2:-30}"
build="${3:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
[[ "$build" == /* ]] || build="$root/$build"
app_dir="$build/app"
source "$root/bench/peers.sh"

if [[ ! -x "$app_dir/vivo-app" ]]; then
    echo "build the app first: $app_dir/vivo-app" >&2
    exit 1
fi
peers_missing() {
    ! command -v retroarch >/dev/null || ! command -v Xvfb >/dev/null ||
        ! command -v xdpyinfo >/dev/null || [[ ! -f /usr/include/X11/extensions/XTest.h ]]
}
install_packages_if_missing peers_missing retroarch xvfb x11-utils libxtst-dev libx11-dev
core="$(bash "$root/scripts/build-real-core.sh")"
fixtures="$(bash "$root/scripts/find-real-core-fixtures.sh")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/key_latency" "$root/bench/key_latency.c" -lXtst -lX11
tar xzf "$fixtures/testgame-9785505.tar.gz" -C "$work"
testgame="$(dirname "$(find "$work" -path '*TestGame-2000/RPG_RT.ldb' | head -1)")"

# The demo app's script and the interpreter core; no RTP, as RetroArch has none.
app="$work/app"
mkdir -p "$app/Frameworks/LibretroCore.framework" "$app/Resources"
ln -s "$core" "$app/Frameworks/LibretroCore.framework/LibretroCore"
cp "$app_dir/Resources/main.jsbundle" "$app_dir/Resources/app.json" "$app/Resources/"

cat >"$work/retroarch.cfg" <<EOF
video_driver = "gl"
video_context_driver = "x"
audio_driver = "sdl2"
input_driver = "x"
input_joypad_driver = "null"
menu_driver = "null"
video_vsync = "false"
vrr_runloop_enable = "true"
video_threaded = "false"
video_fullscreen = "false"
video_window_custom_size_enable = "true"
video_window_width = "640"
video_window_height = "480"
video_windowed_position_width = "640"
video_windowed_position_height = "480"
video_window_save_positions = "false"
video_smooth = "false"
video_font_enable = "false"
pause_nonactive = "false"
config_save_on_exit = "false"
savestate_auto_save = "false"
savestate_auto_load = "false"
rewind_enable = "false"
run_ahead_enabled = "false"
system_directory = "$work/ra/system"
savefile_directory = "$work/ra/saves"
savestate_directory = "$work/ra/states"
core_options_path = "$work/ra/core-options.cfg"
EOF
mkdir -p "$work/ra/system" "$work/ra/saves" "$work/ra/states"

display_number=120
# One round of presses with the program on a fresh X server; its latencies
# (ms, one a line) go to the file named.
time_presses() { # output, log, command...
    local output="$1" log="$2"
    shift 2
    display_number=$((display_number + 1))
    local display=":$display_number"
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    local server=$!
    for _ in $(seq 100); do
        DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
        sleep 0.05
    done
    # A copy of the game each run: the app backs saves up beside it.
    rm -rf "$work/game" && cp -r "$testgame" "$work/game"
    DISPLAY="$display" "$@" >"$log" 2>&1 &
    local program=$!
    local status=0
    DISPLAY="$display" "$work/key_latency" "$presses" >"$output" 2>>"$log.presses" || status=$?
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    if ((status != 0)); then
        tail -5 "$log" "$log.presses" >&2
        exit 1
    fi
}

app_run=(env SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 XDG_DATA_HOME="$work/data"
    XDG_CACHE_HOME="$work/cache" "$app_dir/vivo-app" "$app" -- "$work/game")
# Its game-mode client aborts on a failed session-bus lookup unless told that
# bus warnings are not fatal.
peer_run=(env SDL_AUDIODRIVER=dummy DBUS_FATAL_WARNINGS=0 retroarch --config "$work/retroarch.cfg"
    -L "$core" "$work/game/RPG_RT.ldb")

median_min_max() { # values on stdin
    sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f %.1f %.1f %d", m, v[1], v[NR], NR }'
}

: >"$work/app.all" && : >"$work/peer.all"
for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then
        time_presses "$work/app.ms" "$work/app.log" "${app_run[@]}"
        time_presses "$work/peer.ms" "$work/peer.log" "${peer_run[@]}"
    else
        time_presses "$work/peer.ms" "$work/peer.log" "${peer_run[@]}"
        time_presses "$work/app.ms" "$work/app.log" "${app_run[@]}"
    fi
    cat "$work/app.ms" >>"$work/app.all" && cat "$work/peer.ms" >>"$work/peer.all"
    read -r our_median _ <<<"$(median_min_max <"$work/app.ms")"
    read -r their_median _ <<<"$(median_min_max <"$work/peer.ms")"
    echo "round $round: median app ${our_median} ms, RetroArch ${their_median} ms"
done
read -r our_median our_min our_max our_count <<<"$(median_min_max <"$work/app.all")"
read -r their_median their_min their_max their_count <<<"$(median_min_max <"$work/peer.all")"
echo "key to screen, ms (median, min-max, presses):" \
    "app ${our_median} (${our_min}-${our_max}, ${our_count})," \
    "RetroArch ${their_median} (${their_min}-${their_max}, ${their_count});" \
    "app/RetroArch $(awk -v a="$our_median" -v b="$their_median" 'BEGIN { printf "%.2f", a / b }')x"
