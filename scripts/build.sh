#!/usr/bin/env bash
# Configures and builds Wrenlow, its tools, tests and benchmarks into build/ (or $WRENLOW_BUILD).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WRENLOW_BUILD:-$root/build}
launcher=()
# A compiler cache, where one is installed, makes rebuilds of several checkouts cheap; the build never needs it.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
