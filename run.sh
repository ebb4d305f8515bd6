#!/usr/bin/env bash
# Builds Velmaro (installing what the build needs) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target velmaro velmaro-cli
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && ${QT_QPA_PLATFORM:-} != offscreen ]]; then
  echo "velmaro: a display is needed to show the window; none is set (DISPLAY is empty)." >&2
  echo "Start it from a desktop session, or give it a virtual one: xvfb-run ./run.sh" >&2
  command -v xvfb-run >/dev/null || echo "xvfb-run comes with the Debian package xvfb: sudo apt-get install xvfb" >&2
  exit 1
fi
exec build/app/velmaro
