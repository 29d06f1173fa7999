#!/usr/bin/env bash
# Installs every Debian package that Wrenlow's build, tests, benchmarks and checks need.
# Safe to run again: packages already present are left alone.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang                      # build; clang for the fuzz targets
  clang-format                                     # scripts/check-format.sh
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev      # windows, printing, pictures
  libgtest-dev libgmock-dev libbenchmark-dev       # tests and benchmarks
  libicu-dev                                       # GEDCOM import: text beyond code page 1252 transliterated
  python3-dbf                                      # the independent xBase reader/writer used by interop tests
  fonts-liberation                                 # metric stand-ins for Courier New and Arial
  poppler-utils                                    # pdftotext reads printed PDFs back in the printer test
  xvfb xauth                                       # a screen for the program when no display is present
  gramps                                           # the other genealogy program the GEDCOM files are checked with
  desktop-file-utils                               # desktop-file-validate for the installed menu entry
  dpkg-dev file                                    # dpkg-shlibdeps for the Debian package's dependencies
  lintian                                          # Debian's checker, run on the package by its test
  g++-mingw-w64-x86-64-posix wine64 googletest     # the Windows build of the store and the tool, its tests under wine
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
