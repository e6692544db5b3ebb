#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need, and the npm packages
# of the script-side kit and the layout oracle. Idempotent: installs only what is missing, and
# refreshes the package lists only when something must be installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libmozjs-102-dev
  libxxhash-dev
  libgoogle-glog-dev
  zlib1g-dev
  nlohmann-json3-dev libsimdjson-dev
  libcurl4-openssl-dev
  openssl curl
  libboost-dev libssl-dev
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  fonts-dejavu-extra
  libsdl2-dev
  libjpeg-dev libpng-dev libgif-dev libwebp-dev
  libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev
  # The fuzz targets: clang 16 with libFuzzer and the sanitizers' runtimes (the oldest clang here
  # whose runtimes come apart from the compiler and that compiles std::source_location).
  clang-16 libclang-rt-16-dev
  chromium
  xvfb xauth x11-apps xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from another packaging that bundles npm; ask Debian for it only when absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages (esbuild for the script-side kit, playwright-core to drive the layout oracle).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -f "$ROOT/package.json" ] && [ ! -d "$ROOT/node_modules/esbuild" -o ! -d "$ROOT/node_modules/playwright-core" ]; then
  (cd "$ROOT" && npm ci --no-audit --no-fund --loglevel=error 2>/dev/null || npm install --no-audit --no-fund --loglevel=error)
fi
