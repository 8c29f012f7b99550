#!/usr/bin/env bash
# CPU time of the whole host process against RetroArch from Debian, both with
# null video, audio and input, unthrottled, on the same content for the same
# number of core runs: with the demo core on the demo game, and with Debian's
# nestopia core on a minimal NES cartridge made here. Runs ROUNDS paired
# rounds (the order alternates) and prints the host/RetroArch ratio of child
# CPU time (user + sys): median, min and max of the rounds.
#   bash bench/peer_compare.sh [ROUNDS] [CORE_RUNS] [BUILD_DIR]
# Installs retroarch and libretro-nestopia with apt-get when they are missing
# (root, or sudo).
set -euo pipefail
rounds="${1:-5}"
runs="${2:-20000}"
build="${3:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
runner="$root/$build/app/vivo-run"
demo_core="$root/$build/app/Frameworks/LibretroCore.framework/LibretroCore"
source "$root/bench/peers.sh"

if [[ ! -x "$runner" || ! -f "$demo_core" ]]; then
    echo "build the host first: $runner, $demo_core" >&2
    exit 1
fi
peers_missing() { ! command -v retroarch >/dev/null || [[ ! -f "$nestopia" ]]; }
install_packages_if_missing peers_missing retroarch libretro-nestopia

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# RetroArch insists on every entry point of the libretro interface; the demo
# core has only those the host calls. A shim that needs the demo core adds
# the rest as no-ops, and the real entry points resolve through it.
cat >"$work/shim.c" <<'C'
#include <stdbool.h>
#include <stddef.h>
unsigned retro_api_version(void) { return 1; }
void retro_cheat_reset(void) {}
void retro_cheat_set(unsigned index, bool enabled, const char *code) { (void)index; (void)enabled; (void)code; }
void *retro_get_memory_data(unsigned id) { (void)id; return NULL; }
size_t retro_get_memory_size(unsigned id) { (void)id; return 0; }
unsigned retro_get_region(void) { return 0; }
bool retro_load_game_special(unsigned type, const void *info, size_t count) { (void)type; (void)info; (void)count; return false; }
void retro_reset(void) {}
bool retro_serialize(void *data, size_t size) { (void)data; (void)size; return false; }
size_t retro_serialize_size(void) { return 0; }
void retro_set_controller_port_device(unsigned port, unsigned device) { (void)port; (void)device; }
bool retro_unserialize(const void *data, size_t size) { (void)data; (void)size; return false; }
C
demo_peer_core="$work/demo_libretro.so"
cc -shared -fPIC -O2 -o "$demo_peer_core" "$work/shim.c" -Wl,--no-as-needed "$demo_core" \
    -Wl,-rpath,"$(dirname "$demo_core")"

mkdir -p "$work/nes-game" "$work/saves" "$work/ra/system" "$work/ra/saves" "$work/ra/states"
make_cartridge "$work/nes-game/game.nes"
# The host offers the game folder's RPG_RT.ldb to the core as the content.
cp "$work/nes-game/game.nes" "$work/nes-game/RPG_RT.ldb"

cat >"$work/ra/retroarch.cfg" <<EOF
video_driver = "null"
gamemode_enable = "false"
audio_driver = "null"
input_driver = "null"
input_joypad_driver = "null"
camera_driver = "null"
location_driver = "null"
midi_driver = "null"
menu_driver = "null"
wifi_driver = "null"
record_driver = "null"
video_vsync = "false"
video_threaded = "false"
audio_sync = "false"
pause_nonactive = "false"
rewind_enable = "false"
run_ahead_enabled = "false"
fps_show = "false"
config_save_on_exit = "false"
savestate_auto_save = "false"
savestate_auto_load = "false"
system_directory = "$work/ra/system"
savefile_directory = "$work/ra/saves"
savestate_directory = "$work/ra/states"
core_options_path = "$work/ra/core-options.cfg"
EOF

# Child CPU seconds (user + sys) of one command; its output goes to a log.
cpu_seconds() {
    local log="$1"
    shift
    local TIMEFORMAT='%U %S'
    local times
    times="$({ time "$@" >"$log" 2>&1; } 2>&1)" || {
        echo "failed: $*" >&2
        tail -5 "$log" >&2
        exit 1
    }
    awk '{ printf "%.3f", $1 + $2 }' <<<"$times"
}

host_run() { # core, game folder
    SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy \
        "$runner" --game "$2" --saves "$work/saves" --core "$1" --frames "$runs" --unthrottled
}

peer_run() { # core, content file
    # Its game-mode client aborts on a failed session-bus lookup unless told
    # that bus warnings are not fatal.
    DBUS_FATAL_WARNINGS=0 retroarch --config "$work/ra/retroarch.cfg" -L "$1" "$2" --max-frames="$runs"
}

compare() { # label, host core, peer core, game folder, content file
    local label="$1" core="$2" peer_core="$3" game="$4" content="$5"
    local ratios=() host peer
    for ((round = 1; round <= rounds; round++)); do
        if ((round % 2)); then
            host="$(cpu_seconds "$work/host.log" host_run "$core" "$game")"
            peer="$(cpu_seconds "$work/peer.log" peer_run "$peer_core" "$content")"
        else
            peer="$(cpu_seconds "$work/peer.log" peer_run "$peer_core" "$content")"
            host="$(cpu_seconds "$work/host.log" host_run "$core" "$game")"
        fi
        ratios+=("$(awk -v h="$host" -v p="$peer" 'BEGIN { printf "%.3f", (p > 0 ? h / p : 0) }')")
        echo "  $label round $round: host ${host}s, RetroArch ${peer}s, ratio ${ratios[-1]}"
    done
    printf '%s\n' "${ratios[@]}" | sort -g | awk -v label="$label" -v runs="$runs" '
        { r[NR] = $1 }
        END {
            median = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
            printf "%s: host/RetroArch CPU time %.3fx (median of %d rounds, min %.3f, max %.3f), %d core runs each\n",
                label, median, NR, r[1], r[NR], runs
        }'
}

demo_game="$root/examples/demo-game"
compare "demo core" "$demo_core" "$demo_peer_core" "$demo_game" "$demo_game/RPG_RT.ldb"
compare "nestopia" "$nestopia" "$nestopia" "$work/nes-game" "$work/nes-game/game.nes"
