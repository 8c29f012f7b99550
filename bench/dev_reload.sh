#!/usr/bin/env bash
# How fast does `vivo-app --dev` put an edit on screen? Runs the app headless
# with the demo core on a small source folder of two modules, then saves
# index.js ROUNDS times (default 20), each as editors do (written aside and
# renamed), and prints the time from each save to the new script's first
# line, with the bundler's own time for each build and for one cold bundle.
#   bash bench/dev_reload.sh [ROUNDS] [BUILD_DIR]
set -euo pipefail
rounds="${1:-20}"
build="${2:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
app_dir="$(cd "$root/$build/app" && pwd)"
work="$(mktemp -d)"
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/source/lib" "$work/home"
cp -r "$app_dir/Resources/demo-game" "$work/game"
echo '{"name": "Reload Bench", "identifier": "vivo-reload-bench"}' > "$work/source/app.json"
cp "$root/examples/demo-app/SaveBackup.js" "$work/source/lib/SaveBackup.js"
write_index() {
  cat > "$work/source/index.js.saving" <<JS
import { SaveBackup } from "./lib/SaveBackup.js";
const VERSION = $1;
console.log("SCRIPT " + VERSION + " " + Date.now() + " " + typeof SaveBackup);
const host = NativeModules.VivoZizEzererevModule;
const gamePath = NativeModules.AppProcess.argv[0];
(async () => {
    mountView("VivoZizEzererevView", { x: 0, y: 0, width: 640, height: 480 });
    await host.init({ gamePath, savePath: gamePath });
    await host.start();
})();
JS
  mv "$work/source/index.js.saving" "$work/source/index.js"
}
wait_for() { # FILE TEXT
  for _ in $(seq 1 3000); do
    if grep -q "$2" "$1"; then return 0; fi
    sleep 0.01
  done
  echo "no \"$2\" in $1" >&2
  exit 1
}

write_index 1
start=$(date +%s%3N)
"$app_dir/vivo-bundle" "$work/source" "$work/cold" >/dev/null
echo "cold bundle (new process, esbuild started): $(( $(date +%s%3N) - start )) ms"

XDG_DATA_HOME="$work/home" XDG_CACHE_HOME="$work/home" \
SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  "$app_dir/vivo-app" --dev "$work/source" -- "$work/game" >"$work/out" 2>"$work/err" &
app_pid=$!
wait_for "$work/out" "^SCRIPT 1 "
sleep 1 # the game settles in before the measured rounds

delays=()
for version in $(seq 2 $((rounds + 1))); do
  saved=$(date +%s%3N)
  write_index "$version"
  wait_for "$work/out" "^SCRIPT $version "
  ran=$(grep "^SCRIPT $version " "$work/out" | head -1 | cut -d' ' -f3)
  delays+=($((ran - saved)))
done

summary() { sort -n | awk '{ v[NR] = $1 } END { printf "median %d ms, min %d ms, max %d ms (%d rounds)\n", v[int((NR + 1) / 2)], v[1], v[NR], NR }'; }
echo "save to new script: $(printf '%s\n' "${delays[@]}" | summary)"
echo "incremental bundle: $(grep -o 'bundled in [0-9]*' "$work/err" | tail -n "$rounds" | awk '{ print $3 }' | summary)"
