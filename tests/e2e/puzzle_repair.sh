#!/usr/bin/env bash
# From a photo to a good puzzle: a 30 x 30 photo-like picture opened through the dialog, its matrix made
# with "Создать" (no good puzzle at the default threshold), the puzzle window (Ctrl+G), "Сделать
# решаемой" (F10) until its steps are in the grid, "Применить", the window closed, the matrix saved
# through the dialog. The command line's check finds the saved matrix unique and line-solvable, a few
# cells away from the one "Создать" made.
source "$(dirname "$0")/lib.sh"
e2e_begin
e2e_start_app

cp "$E2E_DATA/photos/photo-b-30.bmp" "$E2E_TMP/photo.bmp"
"$VELMARO_CLI" matrix "$E2E_TMP/photo.bmp" -o "$E2E_TMP/original.txt"
if "$VELMARO_CLI" check "$E2E_TMP/original.txt" >"$E2E_TMP/original.check"; then
  e2e_fail "the picture's matrix is a good puzzle already: nothing to repair"
fi

e2e_command open_picture
e2e_file_dialog "$E2E_TMP/photo.bmp"
e2e_click 340 148  # "Создать"
e2e_sync
xdotool windowfocus "$WIN"
e2e_move 200 240
e2e_press_until ctrl+g "puzzle window" e2e_box_shown
puzzle=$(e2e_wait_window '^Головоломка' 500)
read -r px py < <(e2e_corner "$puzzle")
title_is() { [[ $(xdotool getwindowname "$puzzle") == "$1" ]]; }

# The repair's steps are edits, so the title gains its mark when they are in. A key that came before the
# window had the focus is lost: press again. A press while the repair runs finds the command disabled,
# and one after it ends finds nothing left to repair, so a second press changes nothing.
xdotool mousemove $((px + 60)) $((py + 200))
xdotool windowfocus "$puzzle"
deadline=$((SECONDS + 2 * E2E_TIMEOUT))
until title_is "Головоломка *"; do
  ((SECONDS < deadline)) || e2e_fail "no repaired grid after F10"
  xdotool key F10
  for _ in $(seq 100); do
    title_is "Головоломка *" && break
    e2e_app_gone && e2e_fail "waiting for the repair"
    sleep 0.05
  done
done
e2e_press_until ctrl+Return "applied edits" title_is "Головоломка"
puzzle_gone() { ! xwininfo -id "$puzzle" 2>/dev/null | grep -q IsViewable; }
e2e_press_until ctrl+w "closed window" puzzle_gone

e2e_command save_matrix
e2e_file_dialog "$E2E_TMP/repaired.txt"
e2e_wait_file "$E2E_TMP/repaired.txt"
# A save renames its finished file into place, so the name holds either nothing or the whole matrix.
"$VELMARO_CLI" check "$E2E_TMP/repaired.txt" >"$E2E_TMP/repaired.check" ||
  e2e_fail "the saved matrix is no good puzzle: $(head -1 "$E2E_TMP/repaired.check")"
[[ $(head -1 "$E2E_TMP/repaired.check") == "unique, line-solvable" ]] ||
  e2e_fail "check said: $(head -1 "$E2E_TMP/repaired.check")"
[[ $(wc -c <"$E2E_TMP/original.txt") == $(wc -c <"$E2E_TMP/repaired.txt") ]] ||
  e2e_fail "the saved matrix is not the picture's size"
changed=$( (cmp -l "$E2E_TMP/original.txt" "$E2E_TMP/repaired.txt" || true) | wc -l)
((changed >= 1 && changed <= 10)) || e2e_fail "$changed cells changed, expected 1 to 10"
e2e_log "repaired in $changed cells"
