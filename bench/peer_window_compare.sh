#!/usr/bin/env bash
# The app against RetroArch from Debian as a player runs them: a 960x720
# window of a real X server (Xvfb, no GPU), 60 Hz, sound to SDL's dummy
# device, for SECONDS each, with the interpreter core on TestGame-2000 and
# with Debian's nestopia on a minimal cartridge made here. ROUNDS paired
# rounds (the order alternates), each program on an X server of its own.
# Prints, per round and as median (min-max) over rounds: CPU time per second
# of running (user + sys), the app/RetroArch ratio of it, frames shown per
# second (counted by the X server's damage reports, bench/frame_counter.c)
# and peak RSS.
#   bash bench/peer_window_compare.sh [ROUNDS] [SECONDS] [BUILD_DIR]
# Run by hand, never from CI: it installs retroarch, libretro-nestopia, xvfb
# and libxdamage-dev with apt-get when they are missing (root, or sudo), and
# builds the interpreter core with scripts/build-real-core.sh when it is not
# cached. VIVO_RENDERER passes through to the app.
set -euo pipefail
rounds="${1:-6}"
seconds="${2:-30}"
build="${3:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
app_dir="$root/$build/app"
source "$root/bench/peers.sh"

if [[ ! -x "$app_dir/vivo-app" ]]; then
    echo "build the app first: $app_dir/vivo-app" >&2
    exit 1
fi
peers_missing() {
    ! command -v retroarch >/dev/null || ! command -v Xvfb >/dev/null || [[ ! -f "$nestopia" ]] ||
        [[ ! -f /usr/include/X11/extensions/Xdamage.h ]]
}
install_packages_if_missing peers_missing retroarch libretro-nestopia xvfb libxdamage-dev libx11-dev
interpreter="$(bash "$root/scripts/build-real-core.sh")"
fixtures="$(bash "$root/scripts/find-real-core-fixtures.sh")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/frame_counter" "$root/bench/frame_counter.c" -lXdamage -lX11
tar xzf "$fixtures/testgame-9785505.tar.gz" -C "$work"
testgame="$(dirname "$(find "$work" -path '*TestGame-2000/RPG_RT.ldb' | head -1)")"

mkdir -p "$work/nes-game"
make_cartridge "$work/nes-game/game.nes"
# The app offers the game folder's RPG_RT.ldb to the core as the content.
cp "$work/nes-game/game.nes" "$work/nes-game/RPG_RT.ldb"

# An app folder per core, with a script that fills a 960x720 window with the
# game view, plays for the given seconds and ends.
make_app() { # folder, core
    mkdir -p "$1/Frameworks/LibretroCore.framework" "$1/Resources"
    ln -s "$2" "$1/Frameworks/LibretroCore.framework/LibretroCore"
    cat >"$1/Resources/main.jsbundle" <<'JS'
"use strict";
const host = NativeModules.VivoZizEzererevModule;
const [game, seconds] = NativeModules.AppProcess.argv;
(async () => {
    await NativeModules.AppWindow.setSize(960, 720);
    mountView("VivoZizEzererevView", { x: 0, y: 0, width: 960, height: 720 });
    await host.init({ gamePath: game, savePath: game });
    await host.start();
    setTimeout(() => NativeModules.AppProcess.exit(0), Number(seconds) * 1000);
})().catch((error) => { console.error(error.stack); NativeModules.AppProcess.exit(1); });
JS
}
make_app "$work/app-interpreter" "$interpreter"
make_app "$work/app-nestopia" "$nestopia"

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
video_window_width = "960"
video_window_height = "720"
video_windowed_position_width = "960"
video_windowed_position_height = "720"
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

# Runs a command and prints "cpu_seconds wall_seconds peak_rss_kib": CPU
# time of it and what it waited for, and the peak RSS of its own process
# (VmHWM, read until it ends: wait4's figure would be that of the largest
# process among it and its children).
measure() {
    python3 - "$@" <<'PY'
import os, resource, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=open(os.environ["MEASURE_LOG"], "w"))
peak = 0
while child.poll() is None:
    try:
        with open("/proc/%d/status" % child.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    peak = max(peak, int(line.split()[1]))
    except (FileNotFoundError, ProcessLookupError, ValueError):
        pass
    time.sleep(0.1)
wall = time.monotonic() - start
if child.returncode != 0:
    sys.exit("failed (%d): %s" % (child.returncode, " ".join(sys.argv[1:])))
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.3f %d" % (usage.ru_utime + usage.ru_stime, wall, peak))
PY
}

display_number=90
# One run on a fresh X server: prints "cpu_per_second frames_per_second peak_rss_mib".
run_on_own_server() { # log, command...
    local log="$1"
    shift
    display_number=$((display_number + 1))
    Xvfb ":$display_number" -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
    local server=$!
    for _ in $(seq 100); do
        DISPLAY=":$display_number" xdpyinfo >/dev/null 2>&1 && break
        sleep 0.05
    done
    DISPLAY=":$display_number" "$work/frame_counter" >"$log.frames" &
    local counter=$!
    # Called inside $(...): the server and the counter end with this subshell.
    trap 'kill "$counter" "$server" 2>/dev/null || true' EXIT
    local measured
    measured="$(DISPLAY=":$display_number" MEASURE_LOG="$log" measure "$@")" || {
        tail -5 "$log" >&2
        exit 1
    }
    kill "$counter" "$server" 2>/dev/null || true
    wait "$counter" "$server" 2>/dev/null || true
    # Frames: the mean of the whole seconds after the first three (start-up)
    # and before the last one (the end).
    local fps
    fps="$(awk '{ n[NR] = $1 } END { s = 0; c = 0; for (i = 4; i < NR; i++) { s += n[i]; c++ } printf "%.1f", c ? s / c : 0 }' "$log.frames")"
    awk -v m="$measured" -v fps="$fps" 'BEGIN { split(m, v, " "); printf "%.3f %s %.0f\n", v[1] / v[2], fps, v[3] / 1024 }'
}

app_run=(env SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 XDG_DATA_HOME="$work/data"
    XDG_CACHE_HOME="$work/cache" "$app_dir/vivo-app")
# Its game-mode client aborts on a failed session-bus lookup unless told that
# bus warnings are not fatal.
peer_run=(env SDL_AUDIODRIVER=dummy DBUS_FATAL_WARNINGS=0 retroarch --config "$work/retroarch.cfg"
    --max-frames=$((seconds * 60)))

median_min_max() { # values on stdin
    sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'
}

compare() { # label, app folder, game folder, core, content
    local label="$1" app="$2" game="$3" core="$4" content="$5"
    local ours theirs ratios=() our_fps=() their_fps=() our_rss=() their_rss=()
    for ((round = 1; round <= rounds; round++)); do
        if ((round % 2)); then
            ours="$(run_on_own_server "$work/app.log" "${app_run[@]}" "$app" -- "$game" "$seconds")"
            theirs="$(run_on_own_server "$work/peer.log" "${peer_run[@]}" -L "$core" "$content")"
        else
            theirs="$(run_on_own_server "$work/peer.log" "${peer_run[@]}" -L "$core" "$content")"
            ours="$(run_on_own_server "$work/app.log" "${app_run[@]}" "$app" -- "$game" "$seconds")"
        fi
        read -r our_cpu our_frames our_peak <<<"$ours"
        read -r their_cpu their_frames their_peak <<<"$theirs"
        ratios+=("$(awk -v a="$our_cpu" -v b="$their_cpu" 'BEGIN { printf "%.3f", a / b }')")
        our_fps+=("$our_frames") their_fps+=("$their_frames")
        our_rss+=("$our_peak") their_rss+=("$their_peak")
        echo "  $label round $round: app ${our_cpu} CPU s/s, ${our_frames} fps, ${our_peak} MiB;" \
            "RetroArch ${their_cpu} CPU s/s, ${their_frames} fps, ${their_peak} MiB; ratio ${ratios[-1]}"
    done
    echo "$label: app/RetroArch CPU time $(printf '%s\n' "${ratios[@]}" | median_min_max)x" \
        "over $rounds rounds of ${seconds}s;" \
        "fps app $(printf '%s\n' "${our_fps[@]}" | median_min_max)," \
        "RetroArch $(printf '%s\n' "${their_fps[@]}" | median_min_max);" \
        "peak RSS MiB app $(printf '%s\n' "${our_rss[@]}" | median_min_max)," \
        "RetroArch $(printf '%s\n' "${their_rss[@]}" | median_min_max)"
}

compare "interpreter/TestGame-2000" "$work/app-interpreter" "$testgame" "$interpreter" "$testgame/RPG_RT.ldb"
compare "nestopia" "$work/app-nestopia" "$work/nes-game" "$nestopia" "$work/nes-game/game.nes"
