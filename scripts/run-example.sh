#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the example application headless until it
# has nothing left to do (its log shows on standard error).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" default
exec "$ROOT/build/bin/zephra-run" --headless --until-idle --module Vantorel "$ROOT/build/js/examples/main.jsbundle"
