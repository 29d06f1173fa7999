#!/usr/bin/env bash
# Installs what is missing, builds, and starts Wrenlow on its data folder (~/Wrenlow, a new family tree on
# first start). Without a display it starts on a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
data=${WRENLOW_DATA:-$HOME/Wrenlow}
mkdir -p "$data"
cd "$data"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a "$root/build/wrenlow"
fi
exec "$root/build/wrenlow"
