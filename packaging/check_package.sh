#!/usr/bin/env bash
# Builds the Debian package of the build folder $1 with CPack (into a temporary folder) and checks what it
# holds: the two programs (stripped, their debug information in the separate -dbgsym package under their
# build ids), the menu entry (valid for desktop-file-validate), the icons, the compressed manual pages, the
# copyright file and changelog, and that its dependencies were found; then that Debian's package checker,
# lintian, reports no error and no warning on either package. Exit 77 (skipped) without dpkg-deb.
set -euo pipefail
build=$1
command -v dpkg-deb >/dev/null 2>&1 || { echo "SKIPPED: dpkg-deb is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  # CPack names no cause when it cannot copy the package it made; a full disk is the usual one.
  df -h "$work" || true
  exit 1; }
deb=$(ls "$work"/out/wrenlow_*.deb)
dbgsym=$(ls "$work"/out/wrenlow-dbgsym_*.ddeb 2>/dev/null) || {
  echo "CPack made no debug symbols package (wrenlow-dbgsym_*.ddeb):"; ls "$work/out"; exit 1; }
echo "built $(basename "$deb") ($(dpkg-deb -f "$deb" Installed-Size) KiB installed) and $(basename "$dbgsym")"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
missing=0
for f in /usr/bin/wrenlow /usr/bin/wrenlow-tool /usr/share/applications/wrenlow.desktop \
         /usr/share/man/man1/wrenlow.1.gz /usr/share/man/man1/wrenlow-tool.1.gz \
         /usr/share/doc/wrenlow/copyright /usr/share/doc/wrenlow/changelog.gz \
         /usr/share/icons/hicolor/scalable/apps/wrenlow.svg \
         /usr/share/icons/hicolor/16x16/apps/wrenlow.png /usr/share/icons/hicolor/32x32/apps/wrenlow.png \
         /usr/share/icons/hicolor/48x48/apps/wrenlow.png /usr/share/icons/hicolor/256x256/apps/wrenlow.png; do
  if ! grep -qx "$f" "$work/files"; then
    echo "missing from the package: $f"
    missing=1
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6core6 libstdc++6 qt6-qpa-plugins libqt6svg6; do
  case "$depends" in *"$lib"*) ;; *) echo "not among the dependencies: $lib"; missing=1 ;; esac
done
dpkg-deb -x "$deb" "$work/root"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$work/root/usr/share/applications/wrenlow.desktop" || missing=1
else
  echo "desktop-file-validate is not installed; the menu entry was not validated"
fi

# The programs are stripped; their debug information is in the -dbgsym package, one file per build id.
dpkg-deb -c "$dbgsym" | awk '$3 > 0 {print $6}' | sed 's|^\./|/|' >"$work/dbgsym-files"
case "$(dpkg-deb -f "$dbgsym" Depends)" in
  "wrenlow (= $(dpkg-deb -f "$deb" Version))") ;;
  *) echo "the debug symbols package does not depend on this very wrenlow: $(dpkg-deb -f "$dbgsym" Depends)"
     missing=1 ;;
esac
for program in wrenlow wrenlow-tool; do
  bin="$work/root/usr/bin/$program"
  description=$(file -b "$bin")
  case "$description" in
    *", stripped"*) ;;
    *) echo "$program is not stripped in the package: $description"; missing=1 ;;
  esac
  id=$(LC_ALL=C readelf -n "$bin" | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p')
  if [ -z "$id" ]; then
    echo "$program has no build id"
    missing=1
  elif ! grep -qx "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$work/dbgsym-files"; then
    echo "the debug symbols package has no debug information for $program (build id $id)"
    missing=1
  fi
done

# Debian's package checker: no error and no warning on either package (informational tags may remain).
if command -v lintian >/dev/null 2>&1; then
  status=0
  report=$(lintian --no-cfg --fail-on error,warning "$deb" "$dbgsym" 2>&1) || status=$?
  # As root lintian says it would rather not be; that says nothing about the packages.
  grep -v "running with root privileges" <<<"$report" || true
  [ "$status" -eq 0 ] || { echo "lintian found errors or warnings (exit $status)"; missing=1; }
else
  echo "lintian is not installed (bash scripts/setup.sh installs it); the packages were not checked by it"
  [ -z "${CI:-}" ] || missing=1
fi
exit $missing
