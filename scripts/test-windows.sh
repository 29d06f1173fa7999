#!/usr/bin/env bash
# Cross-builds the Qt-free libraries, wrenlow-tool and their tests for 64-bit Windows with MinGW-w64
# (cmake/mingw-w64-x86_64.cmake) into build-windows/ (or $WRENLOW_WINDOWS_BUILD), then runs the tests
# under wine, with no display. Extra arguments go to CMake (CI passes -DWRENLOW_WERROR=ON).
# The window tests, the interop test (python3-dbf), the gramps checks and the tests that run the program
# through the POSIX shell are Linux-only and not part of this run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WRENLOW_WINDOWS_BUILD:-$root/build-windows}
bash "$root/scripts/setup.sh"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DWRENLOW_UI=OFF -DWRENLOW_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# wine keeps its own Windows installation (the prefix) in the build folder; no display, no installer
# for .NET or the HTML engine, no debugging output.
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && wine=$(command -v wine64)
wineserver=/usr/lib/wine/wineserver
command -v wineserver >/dev/null 2>&1 && wineserver=$(command -v wineserver)
# One wine server for the whole run, ended with it. wine's own background programs start with it here,
# writing nowhere: started by the first test they would hold its output open, and CTest would wait
# for them.
"$wineserver" -p || true  # already running: that one serves
trap '"$wineserver" -k || true' EXIT
if [ -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot </dev/null >/dev/null 2>&1
else
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
fi

cd "$build"
# On a loaded machine wine now and then fails to start a test's process at all (no output, 0.00 s); such
# a test is run once more. A test that runs and fails, fails twice and is reported.
ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 600 --repeat until-pass:2
