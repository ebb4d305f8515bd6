#!/usr/bin/env bash
# The puzzle window on a matrix opened through the file dialog: three cells clicked on its grid, the last
# one undone with Ctrl+Z, "Применить", the window closed, the matrix saved through the dialog. The file is
# the opened matrix with exactly the two cells kept filled.
source "$(dirname "$0")/lib.sh"
e2e_begin
e2e_start_app

rows=8 columns=10
for ((r = 0; r < rows; ++r)); do printf '%0*d\r\n' "$columns" 0; done >"$E2E_TMP/blank.txt"
e2e_command open_matrix
e2e_file_dialog "$E2E_TMP/blank.txt"
xdotool windowfocus "$WIN"
e2e_move 200 240
e2e_press_until ctrl+g "puzzle window" e2e_box_shown
puzzle=$(e2e_wait_window '^Головоломка' 500)

# The grid is the white area left of the side panel; its cells divide it evenly. Eroding first drops
# what else is white there (the tool bar's shading); the grid's edge is put back after.
info=$(xwininfo -id "$puzzle")
px=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
py=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
pw=$(awk '/Width:/ {print $2}' <<<"$info")
ph=$(awk '/Height:/ {print $2}' <<<"$info")
box=""
grid_box() {  # the same twice running: the window has fitted the grid to its size
  local last=$box
  e2e_shot "$E2E_TMP/puzzle.png"
  box=$("$E2E_CONVERT" "$E2E_TMP/puzzle.png" -crop "$((pw * 3 / 5))x${ph}+${px}+${py}" +repage \
    -fill black +opaque white -morphology Erode Square:4 -format '%@' info:)
  [[ $box == "$last" && $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && ((BASH_REMATCH[1] > 4 * columns))
}
e2e_until "the puzzle grid" grid_box
[[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]
gw=$((BASH_REMATCH[1] + 8)) gh=$((BASH_REMATCH[2] + 8)) gx=$((BASH_REMATCH[3] - 4)) gy=$((BASH_REMATCH[4] - 4))
cell_x() { echo $((px + gx + ($1 * 2 + 1) * gw / (2 * columns))); }
cell_y() { echo $((py + gy + ($1 * 2 + 1) * gh / (2 * rows))); }
cell_click() {  # row, column from 0
  xdotool mousemove "$(cell_x "$2")" "$(cell_y "$1")" click 1
}
# True when the cells named "row,column ..." are black on the screen and the others named after "--" white,
# read left of the centre, off the cross that marks a cell of an ambiguous puzzle; a cell line logic leaves
# open is tinted yellow, which leaves a black cell darker than 0.4 and a white one lighter than 0.8.
cells_are() {
  e2e_shot "$E2E_TMP/cells.png"
  local black=1 cell mean
  for cell in "$@"; do
    [[ $cell == -- ]] && black=0 && continue
    mean=$("$E2E_CONVERT" "$E2E_TMP/cells.png" -crop "1x1+$(($(cell_x "${cell#*,}") - gw / (3 * columns)))+$(cell_y "${cell%,*}")" \
      -colorspace gray -format '%[fx:mean]' info:)
    awk -v m="$mean" -v b="$black" 'BEGIN {exit !(b ? m < 0.4 : m > 0.8)}' || return 1
  done
}
title_is() { [[ $(xdotool getwindowname "$puzzle") == "$1" ]]; }
cell_click 1 2
cell_click 4 7
cell_click 6 0
e2e_until "three black cells" cells_are 1,2 4,7 6,0
e2e_press_until ctrl+z "undo" cells_are 1,2 4,7 -- 6,0
e2e_press_until ctrl+Return "applied edits" title_is "Головоломка"
puzzle_gone() { ! xwininfo -id "$puzzle" 2>/dev/null | grep -q IsViewable; }
e2e_press_until ctrl+w "closed window" puzzle_gone

e2e_command save_matrix
e2e_file_dialog "$E2E_TMP/edited.txt"
for ((r = 0; r < rows; ++r)); do
  line=$(printf '%0*d' "$columns" 0)
  ((r == 1)) && line=${line:0:2}1${line:3}
  ((r == 4)) && line=${line:0:7}1${line:8}
  printf '%s\r\n' "$line"
done >"$E2E_TMP/expected.txt"
e2e_expect_file "$E2E_TMP/edited.txt" "$E2E_TMP/expected.txt"
