#!/usr/bin/env bash
# The puzzle window on a photo's matrix, at twice the scale on a 1600 x 1000 screen: it opens within the
# screen, and zooming in three steps with the pointer moving over the grid leaves its size as it was.
source "$(dirname "$0")/lib.sh"
E2E_SCREEN=1600x1000 e2e_begin
export QT_SCALE_FACTOR=2
# A photo's noise: lines of hundreds of runs.
awk 'BEGIN { srand(7); for (y = 0; y < 400; ++y) { line = ""; for (x = 0; x < 600; ++x) line = line (rand() < 0.45 ? 1 : 0); printf "%s\r\n", line } }' >"$E2E_TMP/photo.txt"
e2e_start_app "$E2E_TMP/photo.txt"
xdotool windowfocus "$WIN"
e2e_move 100 100
e2e_press_until ctrl+g "puzzle window" e2e_box_shown
puzzle=$(e2e_wait_window '^Головоломка' 300)

geometry() {  # x y width height of the puzzle window
  xwininfo -id "$puzzle" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}
on_screen() {
  local x y w h
  read -r x y w h < <(geometry)
  ((x >= 0 && y >= 0 && x + w <= 1600 && y + h <= 1000)) || e2e_fail "$1: the window is at $x,$y, $w x $h"
}
on_screen "opened"
read -r px py pw ph < <(geometry)
e2e_log "opened at $px,$py, $pw x $ph"

# Over the grid, left of the side panel; each zoom step changes what the screen shows.
xdotool windowfocus "$puzzle"
xdotool mousemove $((px + pw / 3)) $((py + ph / 2))
shot_sum() { import -window root -crop "$((pw / 2))x$((ph / 2))+${px}+$((py + ph / 4))" png:- | md5sum; }
for step in 1 2 3; do
  before=$(shot_sum)
  changed() { [[ $(shot_sum) != "$before" ]]; }
  e2e_press_until ctrl+plus "zoom step $step" changed
  for dx in 0 37 71 113; do
    xdotool mousemove $((px + pw / 4 + dx)) $((py + ph / 2 + dx / 3))
    sleep 0.05
  done
  sleep 0.3
  on_screen "zoom step $step"
  read -r _ _ w h < <(geometry)
  ((w == pw && h == ph)) || e2e_fail "zoom step $step: the window grew from $pw x $ph to $w x $h"
done
