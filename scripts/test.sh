#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, window tests offscreen, interop). Extra
# arguments go to CMake (CI passes -DWRENLOW_WERROR=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$@"
export QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 600
