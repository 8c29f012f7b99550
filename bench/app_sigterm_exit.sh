#!/usr/bin/env bash
# How long from SIGTERM to the end of the app, with a game running and a
# script that sits idle, awaits host calls without end, or spins in
# `while (true) {}`. Runs the app headless with the demo core; each script has
# the game save first, so the end has a last save to report. Prints each
# mode's time and status, and the busy scripts' times against the idle one's.
#   bash bench/app_sigterm_exit.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
app_dir="$(cd "$root/$build/app" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ln -s "$app_dir/Frameworks" "$work/Frameworks"
mkdir -p "$work/Resources"
ln -s "$app_dir/Resources/demo-game" "$work/Resources/demo-game"
cat > "$work/Resources/main.jsbundle" <<'JS'
"use strict";
const host = NativeModules.VivoZizEzererevModule;
const [mode, savePath] = NativeModules.AppProcess.argv;
new NativeEventEmitter(host).addListener("VivoZizEzererevSaveEvent",
                                         (save) => console.log("save event " + save.slot));
(async () => {
    await host.init({ gamePath: NativeModules.AppProcess.resourcePath + "/demo-game", savePath });
    await host.start();
    host.setButtonState("x", true);
    while (!(await host.getStatus()).includes("Saving to Save")) {
        await new Promise((resolve) => setTimeout(resolve, 10));
    }
    console.log("LOOPING");
    if (mode === "spin") while (true) {}
    if (mode === "await") for (;;) await host.getStatus();
})().catch((error) => { console.error(error.stack); NativeModules.AppProcess.exit(1); });
JS

# Prints "<seconds> <status> <saves the host reported> <save events the
# script took>" for one run of `mode`.
measure() {
    local mode="$1" log="$work/$1.log"
    rm -rf "$work/saves" && mkdir -p "$work/saves"
    SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
      "$app_dir/vivo-app" "$work" -- "$mode" "$work/saves" 2> "$log" &
    local pid=$!
    until grep -q LOOPING "$log"; do
        kill -0 "$pid" 2>/dev/null || { echo "the app ended early:" >&2; cat "$log" >&2; exit 1; }
        sleep 0.02
    done
    local start end status=0
    start=$(date +%s.%N)
    kill -TERM "$pid"
    wait "$pid" || status=$?
    end=$(date +%s.%N)
    echo "$(echo "$end - $start" | bc -l) $status $(grep -c "emit save event" "$log" || true)" \
      "$(grep -c "^\[log\] save event" "$log" || true)"
}

read -r idle idle_status idle_reported idle_taken <<< "$(measure idle)"
printf 'idle:     %.3f s, status %s, saves reported %s, taken %s\n' \
  "$idle" "$idle_status" "$idle_reported" "$idle_taken"
for mode in await spin; do
    read -r seconds status reported taken <<< "$(measure "$mode")"
    printf '%-9s %.3f s, status %s, saves reported %s, taken %s, ratio to idle %.1f, to 2 s %.2f\n' \
      "$mode:" "$seconds" "$status" "$reported" "$taken" "$(echo "$seconds / $idle" | bc -l)" \
      "$(echo "$seconds / 2" | bc -l)"
done
