#!/usr/bin/env bash
# Solving a 5 x 5 puzzle in the puzzle window by clicks: F5 hides the solution, a right click marks a cell
# empty, left clicks fill the solution's cells, and the window says it is solved; F5 again gives back the
# maker's grid as it was.
source "$(dirname "$0")/lib.sh"
e2e_begin
rows=(01110 11011 10001 11011 01110)
printf '%s\r\n' "${rows[@]}" >"$E2E_TMP/ring.txt"
e2e_start_app "$E2E_TMP/ring.txt"
xdotool windowfocus "$WIN"
e2e_move 200 240
e2e_press_until ctrl+g "puzzle window" e2e_box_shown
puzzle=$(e2e_wait_window '^Головоломка' 500)
title_is() { [[ $(xdotool getwindowname "$puzzle") == "$1" ]]; }
read -r px py < <(e2e_corner "$puzzle")
pw=$(xwininfo -id "$puzzle" | awk '/Width:/ {print $2}')
ph=$(xwininfo -id "$puzzle" | awk '/Height:/ {print $2}')
xdotool windowfocus "$puzzle"
xdotool mousemove $((px + pw / 2)) $((py + ph / 2))
e2e_press_until F5 "solving mode" title_is "Головоломка — решаем"

# The player's grid is all white: the largest white square left of the side panel, once steady.
box=""
grid_box() {
  local last=$box
  e2e_shot "$E2E_TMP/grid.png"
  box=$("$E2E_CONVERT" "$E2E_TMP/grid.png" -crop "$((pw * 3 / 5))x${ph}+${px}+${py}" +repage \
    -fill black +opaque white -morphology Erode Square:4 -format '%@' info:)
  [[ $box == "$last" && $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && ((BASH_REMATCH[1] > 40))
}
e2e_until "the player's grid" grid_box
[[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]
gw=$((BASH_REMATCH[1] + 8)) gh=$((BASH_REMATCH[2] + 8)) gx=$((BASH_REMATCH[3] - 4)) gy=$((BASH_REMATCH[4] - 4))
cell_click() {  # row, column from 0, button
  xdotool mousemove $((px + gx + ($2 * 2 + 1) * gw / 10)) $((py + gy + ($1 * 2 + 1) * gh / 10)) click "$3"
  sleep 0.05
}
cell_click 0 0 3
for r in 0 1 2 3 4; do
  for c in 0 1 2 3 4; do
    [[ ${rows[r]:c:1} == 1 ]] && cell_click "$r" "$c" 1
  done
done
e2e_until "the puzzle reported solved" title_is "Головоломка — решено"
e2e_press_until F5 "the editor" title_is "Головоломка"
# The maker's grid is back, unchanged: applied and saved, it is the file's matrix.
e2e_press_until ctrl+Return "nothing to apply" title_is "Головоломка"
puzzle_gone() { ! xwininfo -id "$puzzle" 2>/dev/null | grep -q IsViewable; }
e2e_press_until ctrl+w "closed window" puzzle_gone
e2e_command save_matrix
e2e_file_dialog "$E2E_TMP/saved.txt"
e2e_expect_file "$E2E_TMP/saved.txt" "$E2E_TMP/ring.txt"
