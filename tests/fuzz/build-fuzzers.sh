#!/usr/bin/env bash
# Builds the fuzz targets of SOURCE into BUILD with clang, as the "fuzz" preset does; used by the
# fuzz.build test of an ordinary tree.
#   build-fuzzers.sh SOURCE BUILD CLANG CLANG++
set -euo pipefail
SOURCE="$1" BUILD="$2" CC_PATH="$3" CXX_PATH="$4"
export CCACHE_BASEDIR="$SOURCE" CCACHE_NOHASHDIR=true
# A tree configured with another compiler is made again from nothing (CMake keeps the first one).
if [ -f "$BUILD/CMakeCache.txt" ] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$CXX_PATH" "$BUILD/CMakeCache.txt"; then
  rm -rf "$BUILD"
fi
cmake -S "$SOURCE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$CC_PATH" -DCMAKE_CXX_COMPILER="$CXX_PATH" -DZEPHRA_FUZZ=ON >/dev/null
cmake --build "$BUILD" --target zephra_fuzzers -j2
