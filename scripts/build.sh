#!/usr/bin/env bash
# Configures and builds Wrenlow, its tools, tests and benchmarks into build/ (or $WRENLOW_BUILD).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WRENLOW_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
