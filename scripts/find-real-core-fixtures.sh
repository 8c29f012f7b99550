#!/usr/bin/env bash
# Prints the folder that holds the real core's pinned source archives and
# test games: $VIVO_EASYRPG_DIR, else the shared fixtures beside the clone,
# else the workplace's shared folder. Fails, printing nothing, when none has
# them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
for folder in "${VIVO_EASYRPG_DIR:-}" "$here/../shared/easyrpg" /work/shared/easyrpg; do
  if [ -n "$folder" ] && [ -f "$folder/player-be2a606.tar.gz" ] &&
    [ -f "$folder/liblcf-cb35691.tar.gz" ] && [ -f "$folder/testgame-9785505.tar.gz" ]; then
    (cd "$folder" && pwd)
    exit 0
  fi
done
exit 1
