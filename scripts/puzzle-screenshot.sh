#!/usr/bin/env bash
# Takes the README's picture of the puzzle window: the kart picture of the README's example made 20 cells
# wide, its matrix made at the default threshold (two solutions), the window opened on it with the givens
# and the fixes found. Drives the real program under Xvfb with the end-to-end flows' helpers.
# Usage: scripts/puzzle-screenshot.sh [build folder, default build] [output, default docs/puzzle-window.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/puzzle-window.png}
scripts/setup.sh test
if [[ ! -x $build/app/velmaro || ! -x $build/cli/velmaro-cli ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target velmaro velmaro-cli
fi
mkdir -p "$(dirname "$out")"
[[ $out = /* ]] || out=$PWD/$out
export VELMARO_BIN=$PWD/$build/app/velmaro
source tests/e2e/lib.sh
e2e_begin
kart=tests/data/jpeg/vgl_6434_0018a.bmp
"$build/cli/velmaro-cli" resize "$kart" --width 20 -o "$E2E_TMP/kart.bmp"
e2e_start_app "$E2E_TMP/kart.bmp"
e2e_key Return  # "Создать" at the default threshold
e2e_sync
# Shortcuts need the window to hold the focus (there is no window manager to give it).
xdotool windowfocus "$WIN"
e2e_move 200 240
xdotool key ctrl+g
puzzle=$(e2e_wait_window '.' 500)
xdotool windowfocus "$puzzle"
sleep 0.5
xdotool key F7 F8
sleep 2  # the givens and fixes of a 20 x 16 grid take milliseconds; the repaint follows
import -window "$puzzle" "$out"
echo "Wrote $out"
