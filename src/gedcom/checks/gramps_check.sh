#!/usr/bin/env bash
# GEDCOM checked against gramps, run on the command line without a display (CTest runs it).
#
#   gramps_check.sh export WRENLOW_TOOL   a generated tree exported by Wrenlow imports into gramps with no
#                                         errors and the same numbers of persons and families
#   gramps_check.sh import WRENLOW_TOOL   gramps's example GEDCOM imports into Wrenlow with the numbers of
#                                         persons and families gramps reports for it
#
# Exit 77 (skipped) when gramps is not installed.
set -euo pipefail
mode=$1
tool=$2
if ! command -v gramps >/dev/null 2>&1; then
  echo "SKIPPED: gramps is not installed (scripts/setup.sh installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# gramps keeps its family trees and settings under HOME; it needs no display for -C, -i and -e.
export HOME=$work/home
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY
export LC_ALL=C.UTF-8

count() {  # count TAG FILE: level-0 records of that tag
  grep -a -c -E "^0 @[^@]+@ $1( |\$)" "$2" || true
}

# Imports $1 into a new gramps tree named $2 and exports it again as GEDCOM to $3; fails when gramps
# reports errors in the import.
gramps_round() {
  gramps -y -C "$2" -i "$1" >"$work/$2.log" 2>&1
  if ! grep -a -q "GEDCOM import report: No errors detected" "$work/$2.log"; then
    echo "gramps reported problems importing $1:"
    tr '\r' '\n' <"$work/$2.log" | grep -a -E "import report|Line|rror" | head -40
    return 1
  fi
  gramps -y -O "$2" -e "$3" >"$work/$2-export.log" 2>&1
}

case "$mode" in
  export)
    "$tool" generate "$work/tree" --persons 2000 --seed 3 >/dev/null
    "$tool" export-gedcom "$work/tree" "$work/tree.ged" --version 5.5.1 >"$work/export.txt"
    want_persons=$(count INDI "$work/tree.ged")
    want_families=$(count FAM "$work/tree.ged")
    gramps_round "$work/tree.ged" wrenlow "$work/back.ged"
    got_persons=$(count INDI "$work/back.ged")
    got_families=$(count FAM "$work/back.ged")
    echo "Wrenlow wrote $want_persons persons and $want_families families; gramps holds $got_persons and $got_families"
    [ "$want_persons" = 2000 ] && [ "$got_persons" = "$want_persons" ] && [ "$got_families" = "$want_families" ]
    ;;
  import)
    sample=$(dpkg -L gramps 2>/dev/null | grep -i '/example/gedcom/.*\.ged$' | head -1 || true)
    [ -n "$sample" ] || sample=/usr/share/doc/gramps/example/gedcom/sample.ged
    [ -f "$sample" ] || { echo "gramps's example GEDCOM file is missing"; exit 1; }
    gramps_round "$sample" sample "$work/gramps.ged"
    want_persons=$(count INDI "$work/gramps.ged")
    want_families=$(count FAM "$work/gramps.ged")
    "$tool" import-gedcom "$sample" "$work/tree" >"$work/import.txt"
    cat "$work/import.txt"
    # Wrenlow's persons and families are what its own export of the imported tree holds.
    "$tool" export-gedcom "$work/tree" "$work/wrenlow.ged" >/dev/null
    got_persons=$(count INDI "$work/wrenlow.ged")
    got_families=$(count FAM "$work/wrenlow.ged")
    echo "gramps holds $want_persons persons and $want_families families of $(basename "$sample"); Wrenlow $got_persons and $got_families"
    [ "$want_persons" -gt 0 ] && [ "$got_persons" = "$want_persons" ] && [ "$got_families" = "$want_families" ]
    ;;
  *)
    echo "usage: gramps_check.sh export|import WRENLOW_TOOL" >&2
    exit 2
    ;;
esac
