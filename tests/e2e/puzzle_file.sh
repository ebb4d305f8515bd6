#!/usr/bin/env bash
# A puzzle file of clues alone named on the command line: the solver finds its one solution, the puzzle
# window opens on it, and once that is closed the main window holds it as its matrix: the matrix saved
# through the dialog is the puzzle's solution grid.
source "$(dirname "$0")/lib.sh"
e2e_begin
sed '/^goal /d' "$E2E_DATA/puzzles/webpbn-00006-cat.non" >"$E2E_TMP/cat.non"
e2e_start_app "$E2E_TMP/cat.non"
puzzle=$(e2e_wait_window '^Головоломка' 300)
# The grid shows: the window's left part is not all one colour.
e2e_shot "$E2E_TMP/puzzle.png"
read -r px py pw ph < <(xwininfo -id "$puzzle" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
  /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
spread=$("$E2E_CONVERT" "$E2E_TMP/puzzle.png" -crop "$((pw / 2))x$((ph / 2))+$((px + pw / 8))+$((py + ph / 4))" \
  -colorspace gray -format '%[fx:standard_deviation]' info:)
e2e_check "the puzzle grid's spread" "$spread" 0 'a > 0.1'
xdotool mousemove $((px + pw / 2)) $((py + ph / 2))
puzzle_gone() { ! xwininfo -id "$puzzle" 2>/dev/null | grep -q IsViewable; }
e2e_press_until ctrl+w "closed window" puzzle_gone

e2e_command save_matrix
e2e_file_dialog "$E2E_TMP/solved.txt"
e2e_expect_file "$E2E_TMP/solved.txt" "$E2E_DATA/puzzles/webpbn-00006-cat.txt"
