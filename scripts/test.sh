#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest. An optional argument picks the
# build: default, asan (AddressSanitizer + UndefinedBehaviorSanitizer) or tsan (ThreadSanitizer).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PRESET="${1:-default}"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" "$PRESET"
cd "$ROOT"
ctest --preset "$PRESET"
