#!/usr/bin/env bash
# Configures and builds the tree into build/ (or the preset given as $1: default, asan, tsan).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PRESET="${1:-default}"
cd "$ROOT"
# Let ccache share results between checkouts in different folders (CI clones afresh each run).
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
cmake --preset "$PRESET"
cmake --build --preset "$PRESET"
