#!/bin/sh
# Builds every libFuzzer target (*_fuzz.cpp) with clang in its own build folder and runs each one for
# SECONDS seconds, seeded with the xBase fixtures whose extension matches the target's name
# (dbf_fuzz: *.dbf, fpt_fuzz: *.fpt, cdx_fuzz: *.cdx; gedcom_fuzz: the GEDCOM test files; other targets:
# every fixture file).
#
#   scripts/fuzz.sh [SECONDS]        default 60; BUILD_DIR overrides the build folder
#
# Crash inputs are written to $BUILD_DIR/fuzz-artifacts/<target>/; the script exits 1 when any target
# found one.
set -eu
seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
fixtures="$root/../shared/fixtures/xbase"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRENLOW_FUZZ=ON >/dev/null
targets=$(cd "$root/src" && find . -name '*_fuzz.cpp' -exec basename {} .cpp \; | sort)
[ -n "$targets" ] || { echo "fuzz.sh: no fuzz targets"; exit 0; }
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j8

status=0
for t in $targets; do
  ext=${t%_fuzz}
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  if [ "$ext" = gedcom ]; then
    find "$root/../shared/fixtures/gedcom" -type f -name '*.ged' -exec cp -n {} "$corpus/" \; 2>/dev/null || true
  elif [ -d "$fixtures" ]; then
    if [ "$ext" = dbf ] || [ "$ext" = fpt ] || [ "$ext" = cdx ]; then
      find "$fixtures" "$root/tests/fixtures" -type f -iname "*.$ext" -exec cp -n {} "$corpus/" \; 2>/dev/null || true
    else
      find "$fixtures" -type f -exec cp -n {} "$corpus/" \; 2>/dev/null || true
    fi
  fi
  bin=$(find "$build/src" -type f -name "$t" -perm -u+x | head -1)
  echo "== $t: $(ls "$corpus" | wc -l) inputs in the corpus, $seconds s"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$build/fuzz-$t.log" 2>&1; then
    echo "== $t: FAILED, see $build/fuzz-$t.log and $artifacts/"
    tail -40 "$build/fuzz-$t.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/fuzz-$t.log" | tail -2 || true
  fi
done
exit $status
