#!/usr/bin/env bash
# Installs what is missing, builds everything (the example application lands as main.jsbundle
# beside build/bin/vantorel), and runs it: in a window when a display is available; otherwise
# headless, with a tap on its first button replayed, and a snapshot of the screen afterwards whose
# path is printed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" default
BIN="$ROOT/build/bin"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BIN/vantorel"
fi

# No display: the same bundle in zephra-run, a tap on the left button 500 ms after the start.
OUT="${TMPDIR:-/tmp}/vantorel-example"
mkdir -p "$OUT"
echo '{"at":500,"type":"tap","x":98,"y":362,"id":1}' > "$OUT/tap.jsonl"
"$BIN/zephra-run" --headless --until-idle --run-for 10000 --events "$OUT/tap.jsonl" \
  --snapshot "$OUT/snapshot.png" "$BIN/main.jsbundle"
echo "Snapshot after the tap: $OUT/snapshot.png"
