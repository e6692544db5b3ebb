#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the example application.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" default
# No script application ships yet: show what the runner takes.
exec "$ROOT/build/bin/zephra-run" --help
