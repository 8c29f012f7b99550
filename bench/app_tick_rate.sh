#!/usr/bin/env bash
# Does drawing keep up with the display link? Runs the app headless with the
# demo core, one game view filling a 1280x960 window, for SECONDS (default 10)
# and prints the display-link ticks per second against the 60 Hz it aims at.
#   bash bench/app_tick_rate.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
seconds="${1:-10}"
build="${2:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
app_dir="$(cd "$root/$build/app" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ln -s "$app_dir/Frameworks" "$work/Frameworks"
mkdir -p "$work/Resources" "$work/saves"
ln -s "$app_dir/Resources/demo-game" "$work/Resources/demo-game"
cat > "$work/Resources/main.jsbundle" <<'JS'
"use strict";
const host = NativeModules.VivoZizEzererevModule;
const [seconds, savePath] = NativeModules.AppProcess.argv;
const ticks = async () => Number(/ ticks=(\d+) /.exec(await host.getStatus())[1]);
(async () => {
    await NativeModules.AppWindow.setSize(1280, 960);
    mountView("VivoZizEzererevView", { x: 0, y: 0, width: 1280, height: 960 });
    await host.init({ gamePath: NativeModules.AppProcess.resourcePath + "/demo-game", savePath });
    await host.start();
    await new Promise((resolve) => setTimeout(resolve, 1000)); // settle in
    const firstTicks = await ticks();
    const firstTime = Date.now();
    setTimeout(async () => {
        const perSecond = ((await ticks()) - firstTicks) / ((Date.now() - firstTime) / 1000);
        console.log("ticks per second: " + perSecond.toFixed(2) +
                    " (ratio to 60 Hz: " + (perSecond / 60).toFixed(3) + ")");
        NativeModules.AppProcess.exit(0);
    }, Number(seconds) * 1000);
})().catch((error) => { console.error(error.stack); NativeModules.AppProcess.exit(1); });
JS

SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  "$app_dir/vivo-app" "$work" -- "$seconds" "$work/saves" 2>&1 | grep "ticks per second"
