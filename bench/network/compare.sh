#!/usr/bin/env bash
# The engine beside the curl command on loopback, with farm-bench timing both whole processes:
#   1. 1,000 small GET requests at once (fetch in a script; curl --parallel);
#   2. one 100 MB download (XMLHttpRequest with incremental text; curl to /dev/null).
# Usage: bench/network/compare.sh [BUILD_DIR]   (default build/, after building zephra-run and
# the target zephra_network_bench_app).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUN="$BUILD/bin/zephra-run"
APP="$BUILD/bench/network/network-bench.js"
WORK="$(mktemp -d)"
trap 'exec 3>&-; rm -rf "$WORK"' EXIT

# The server lives while descriptor 3 is open.
exec 3> >(exec node "$ROOT/tests/network/server.mjs" "$WORK" > "$WORK/ports.json")
for _ in $(seq 100); do [ -s "$WORK/ports.json" ] && break; sleep 0.1; done
PORT="$(node -e "process.stdout.write(String(JSON.parse(require('fs').readFileSync('$WORK/ports.json')).http))")"
BASE="http://127.0.0.1:$PORT"

COUNT=1000
: > "$WORK/urls.txt"
for _ in $(seq $COUNT); do printf 'url = "%s/small"\noutput = "/dev/null"\n' "$BASE" >> "$WORK/urls.txt"; done

echo "== $COUNT small GET requests at once"
farm-bench -n 5 --timeout 600 --vs "curl --silent --parallel --config $WORK/urls.txt" -- \
  "$RUN" --headless --until-idle --run-for 60000 --module SmallRequests \
  --initial-props "{\"url\":\"$BASE/small\",\"count\":$COUNT}" "$APP"
echo "-- as the script times it (requests only, engine start-up left out)"
"$RUN" --headless --until-idle --run-for 60000 --module SmallRequests \
  --initial-props "{\"url\":\"$BASE/small\",\"count\":$COUNT}" "$APP" 2>&1 | grep -o 'elapsed_ms=.*'

SIZE=$((100 * 1024 * 1024))
echo "== one download of $SIZE bytes"
farm-bench -n 3 --timeout 900 --vs "curl --silent --output /dev/null $BASE/bytes?n=$SIZE" -- \
  "$RUN" --headless --until-idle --run-for 120000 --module Download \
  --initial-props "{\"url\":\"$BASE/bytes?n=$SIZE\"}" "$APP"
echo "-- as the script times it"
"$RUN" --headless --until-idle --run-for 120000 --module Download \
  --initial-props "{\"url\":\"$BASE/bytes?n=$SIZE\"}" "$APP" 2>&1 | grep -o 'elapsed_ms=.*'
