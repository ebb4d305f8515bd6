#!/usr/bin/env bash
# Takes the README's picture of the repair's map: the kart picture made 40 cells wide, its matrix at the
# default threshold (two solutions), the puzzle window opened on it with "Карта исправлений" shown. Drives
# the real program under Xvfb with the end-to-end flows' helpers, as puzzle-screenshot.sh does.
# Usage: scripts/repair-screenshot.sh [build folder, default build] [output, default docs/puzzle-repair.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/puzzle-repair.png}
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
"$build/cli/velmaro-cli" resize tests/data/jpeg/vgl_6434_0018a.bmp --width 40 -o "$E2E_TMP/kart.bmp"
e2e_start_app "$E2E_TMP/kart.bmp"
e2e_key Return  # "Создать" at the default threshold
e2e_sync
xdotool windowfocus "$WIN"
e2e_move 200 240
xdotool key ctrl+g
puzzle=$(e2e_wait_window '.' 500)
xdotool windowfocus "$puzzle"
sleep 0.5
xdotool key ctrl+m
sleep 3  # the map of a 40 x 32 grid takes a fraction of a second; the repaint follows
import -window "$puzzle" "$out"
echo "Wrote $out"
