#!/usr/bin/env bash
# Builds everything but the benchmarks with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $WRENLOW_ASAN_BUILD) and runs every test there, offscreen. A memory fault, a leak or
# undefined behaviour fails the test that meets it. Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WRENLOW_ASAN_BUILD:-$root/build-asan}
bash "$root/scripts/setup.sh"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DWRENLOW_SANITIZE=ON -DWRENLOW_BENCH=OFF \
  "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
cd "$build"
ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 900
