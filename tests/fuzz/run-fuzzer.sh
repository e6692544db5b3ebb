#!/usr/bin/env bash
# Runs one fuzz target from its seed corpus, keeping what it finds out of the source tree.
#   run-fuzzer.sh FUZZER FUZZ_DIR WORK_DIR [libFuzzer options...]
# FUZZ_DIR holds corpus/<name> (seeds) and, when present, <name>.dict; <name> is FUZZER without
# its "fuzz_" prefix. New inputs go to WORK_DIR/corpus, a crashing input to WORK_DIR/crash-*, etc.
# Exits as the fuzzer does: 0 when it found nothing.
set -euo pipefail
FUZZER="$1" FUZZ_DIR="$2" WORK="$3"
shift 3
NAME="$(basename "$FUZZER")"
NAME="${NAME#fuzz_}"
mkdir -p "$WORK/corpus"
OPTIONS=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$WORK/")
if [ -f "$FUZZ_DIR/$NAME.dict" ]; then
  OPTIONS+=(-dict="$FUZZ_DIR/$NAME.dict")
fi
exec "$FUZZER" "${OPTIONS[@]}" "$@" "$WORK/corpus" "$FUZZ_DIR/corpus/$NAME"
