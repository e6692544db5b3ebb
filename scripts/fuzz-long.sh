#!/usr/bin/env bash
# Runs the fuzz targets long, one after another (one process each, so the machine stays usable),
# and prints the runs each reached. Builds them first with the "fuzz" preset.
#
#   scripts/fuzz-long.sh [-r RUNS] [-t SECONDS] [TARGET...]
#     -r RUNS     stop a target after RUNS inputs (default 10000000)
#     -t SECONDS  stop a target after SECONDS at most (default 3600)
#     TARGET      json method_calls ram_bundle bytecode_bundle url layout kv_values multipart
#                 cookie data_url text_decoding kv_manifest http_head info_json
#                 input_events (default: all)
#
# Inputs that add coverage go to build-fuzz/fuzz-long/<target>/corpus (kept between runs, so a
# later run starts where the last one stopped); a crash, leak or hang is written beside it as
# crash-*, leak-* or timeout-*, and the script goes on with the next target. Logs are in
# build-fuzz/fuzz-long/<target>.log. Exits 1 when any target found something.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS=10000000
SECONDS_LIMIT=3600
while getopts "r:t:" option; do
  case "$option" in
    r) RUNS="$OPTARG" ;;
    t) SECONDS_LIMIT="$OPTARG" ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
TARGETS=("$@")
if ((${#TARGETS[@]} == 0)); then
  TARGETS=(json method_calls ram_bundle bytecode_bundle url layout kv_values multipart cookie data_url
    text_decoding kv_manifest http_head info_json input_events)
fi

cd "$ROOT"
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
# A tree configured with an older compiler is made again from nothing (CMake keeps the first one).
if [ -f build-fuzz/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-16$' build-fuzz/CMakeCache.txt; then
  rm -rf build-fuzz/CMakeCache.txt build-fuzz/CMakeFiles
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

OUT="$ROOT/build-fuzz/fuzz-long"
mkdir -p "$OUT"
status=0
printf '%-16s %12s %10s %s\n' target runs exec/s result
for target in "${TARGETS[@]}"; do
  log="$OUT/$target.log"
  if "$ROOT/tests/fuzz/run-fuzzer.sh" "$ROOT/build-fuzz/bin/fuzz_$target" "$ROOT/tests/fuzz" "$OUT/$target" \
      -runs="$RUNS" -max_total_time="$SECONDS_LIMIT" >"$log" 2>&1; then
    result=clean
  else
    result="FOUND (see $log)"
    status=1
  fi
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)"
  speed="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)"
  printf '%-16s %12s %10s %s\n' "$target" "${runs:-?}" "${speed:-?}" "$result"
done
exit "$status"
