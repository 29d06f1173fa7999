#!/usr/bin/env bash
# Builds the Debian package of the build folder $1 with CPack (into a temporary folder) and checks what it
# holds: the two programs, the menu entry (valid for desktop-file-validate), the icons, the compressed manual pages, the copyright file and changelog,
# and that its dependencies were found. Exit 77 (skipped) without dpkg-deb.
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
echo "built $(basename "$deb")"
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
exit $missing
