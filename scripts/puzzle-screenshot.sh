#!/usr/bin/env bash
# Takes the README's pictures of the puzzle window, driving the real program under Xvfb with the
# end-to-end flows' helpers:
#   docs/puzzle-window.png   a photo-sized puzzle: the kart picture of the README's example made 80 cells
#                            wide, its matrix at the default threshold, the pointer over the grid;
#   docs/puzzle-solving.png  the same picture 20 cells wide in the solving mode, its top rows played.
# Usage: scripts/puzzle-screenshot.sh [build folder, default build] [output folder, default docs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs}
# Each picture from a program and an X server of its own.
if [[ -z ${3:-} ]]; then
  bash "$0" "$build" "$out" window
  exec bash "$0" "$build" "$out" solving
fi
scripts/setup.sh test
if [[ ! -x $build/app/velmaro || ! -x $build/cli/velmaro-cli ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target velmaro velmaro-cli
fi
mkdir -p "$out"
[[ $out = /* ]] || out=$PWD/$out
export VELMARO_BIN=$PWD/$build/app/velmaro
source tests/e2e/lib.sh
kart=tests/data/jpeg/vgl_6434_0018a.bmp
[[ -f $kart ]] || kart=../shared/testdata/jpeg/vgl_6434_0018a.bmp

# Opens the puzzle window on the matrix of `picture` made `width` cells wide; sets puzzle, px, py, pw, ph.
open_puzzle() {
  "$build/cli/velmaro-cli" resize "$kart" --width "$1" -o "$E2E_TMP/kart$1.bmp"
  "$build/cli/velmaro-cli" matrix "$E2E_TMP/kart$1.bmp" -o "$E2E_TMP/kart$1.txt"
  e2e_start_app "$E2E_TMP/kart$1.txt"
  xdotool windowfocus "$WIN"
  e2e_move 200 240
  e2e_press_until ctrl+g "puzzle window" e2e_box_shown
  puzzle=$(e2e_wait_window '^Головоломка' 500)
  read -r px py < <(e2e_corner "$puzzle")
  pw=$(xwininfo -id "$puzzle" | awk '/Width:/ {print $2}')
  ph=$(xwininfo -id "$puzzle" | awk '/Height:/ {print $2}')
  xdotool windowfocus "$puzzle"
  sleep 1
}

e2e_begin
if [[ $3 == window ]]; then
  open_puzzle 80
  xdotool mousemove $((px + pw / 3)) $((py + ph / 2))
  sleep 2  # the verdict of an 80 x 64 grid takes a moment
  import -window "$puzzle" "$out/puzzle-window.png"
  echo "Wrote $out/puzzle-window.png"
  exit 0
fi

open_puzzle 20
title_is() { [[ $(xdotool getwindowname "$puzzle") == "$1" ]]; }
xdotool mousemove $((px + pw / 3)) $((py + ph / 2))
e2e_press_until F5 "solving mode" title_is "Головоломка — решаем"
sleep 0.5
# The player's grid is the white area left of the side panel.
e2e_shot "$E2E_TMP/grid.png"
box=$("$E2E_CONVERT" "$E2E_TMP/grid.png" -crop "$((pw * 3 / 5))x${ph}+${px}+${py}" +repage \
  -fill black +opaque white -morphology Erode Square:4 -format '%@' info:)
[[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || e2e_fail "no grid in the window"
gw=$((BASH_REMATCH[1] + 8)) gh=$((BASH_REMATCH[2] + 8)) gx=$((BASH_REMATCH[3] - 4)) gy=$((BASH_REMATCH[4] - 4))
mapfile -t rows < <(tr -d '\r' <"$E2E_TMP/kart20.txt")
columns=${#rows[0]} height=${#rows[@]}
for ((r = 0; r < 6; ++r)); do
  for ((c = 0; c < columns; ++c)); do
    button=1
    [[ ${rows[r]:c:1} == 1 ]] || button=3
    xdotool mousemove $((px + gx + (c * 2 + 1) * gw / (2 * columns))) $((py + gy + (r * 2 + 1) * gh / (2 * height))) click $button
  done
done
sleep 0.5
import -window "$puzzle" "$out/puzzle-solving.png"
echo "Wrote $out/puzzle-solving.png"
