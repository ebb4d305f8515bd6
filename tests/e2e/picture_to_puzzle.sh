#!/usr/bin/env bash
# A picture made into a puzzle in the window: the picture opened through the file dialog, "Функции › Из
# картинки…" (the last item, reached with Up), the dialog's 30 x 30 grid taken with "Готово", "Применить"
# in the puzzle window, the window closed, the matrix saved through the dialog. The file is what
# `velmaro-cli grid` makes of the same picture at the same settings.
source "$(dirname "$0")/lib.sh"
e2e_begin
e2e_start_app

# A square picture: its proportions give the dialog's 30 x 30 at the start.
"$E2E_CONVERT" -size 240x240 radial-gradient:black-white -fill black -draw 'rectangle 20,150 220,170' \
  -type TrueColor BMP3:"$E2E_TMP/picture.bmp"
e2e_command open_picture
e2e_file_dialog "$E2E_TMP/picture.bmp"
e2e_menu functions "Up Return"
dialog=$(e2e_wait_window '^Из картинки$' 300)
xdotool windowfocus "$dialog"
dialog_gone() { ! xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable; }
e2e_press_until Return "closed import dialog" dialog_gone
puzzle=$(e2e_wait_window '^Головоломка' 500)
xdotool windowfocus "$puzzle"
title_is() { [[ $(xdotool getwindowname "$puzzle") == "$1" ]]; }
e2e_until "an edit to apply" title_is "Головоломка *"
e2e_press_until ctrl+Return "applied edits" title_is "Головоломка"
puzzle_gone() { ! xwininfo -id "$puzzle" 2>/dev/null | grep -q IsViewable; }
e2e_press_until ctrl+w "closed window" puzzle_gone

e2e_command save_matrix
e2e_file_dialog "$E2E_TMP/grid.txt"
"$VELMARO_CLI" grid "$E2E_TMP/picture.bmp" --size 30x30 -o "$E2E_TMP/expected.txt"
e2e_expect_file "$E2E_TMP/grid.txt" "$E2E_TMP/expected.txt"
