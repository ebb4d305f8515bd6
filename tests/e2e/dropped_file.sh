#!/usr/bin/env bash
# Files dropped onto the window through XDND, as a file manager drops them: a picture opens as the picture
# ("Создать" makes the model's matrix), and a file of matrix digits without ".txt" opens as the matrix
# ("Раскодить" makes the picture the command line decodes). Clues of two solutions open in the puzzle
# window after a warning, and the matrix stays as it was.
source "$(dirname "$0")/lib.sh"
e2e_begin
[[ -x ${XDND_DROP:-} ]] || e2e_fail "XDND_DROP does not name the drop sender"
e2e_start_app

e2e_drop() {
  # shellcheck disable=SC2046
  "$XDND_DROP" "$WIN" $(e2e_abs 130 110) "$1" || e2e_fail "the window did not take the drop of $1"
  e2e_sync
}

picture=$E2E_DATA/jpeg/vgl_6434_0018a.bmp
e2e_drop "$picture"
e2e_create_and_expect_matrix "$picture" kart

printf '0110\r\n1001\r\n0110\r\n' >"$E2E_TMP/grid"
e2e_drop "$E2E_TMP/grid"
e2e_click 340 180  # "Раскодить"
e2e_sync
e2e_command save_picture
e2e_file_dialog "$E2E_TMP/decoded.bmp"
"$VELMARO_CLI" decode "$E2E_TMP/grid" -o "$E2E_TMP/expected.bmp"
e2e_expect_file "$E2E_TMP/decoded.bmp" "$E2E_TMP/expected.bmp"

sed '/^goal /d' "$E2E_DATA/puzzles/tiny-ambiguous-2x2.non" >"$E2E_TMP/two.non"
# shellcheck disable=SC2046
"$XDND_DROP" "$WIN" $(e2e_abs 130 110) "$E2E_TMP/two.non" || e2e_fail "the window did not take the drop of two.non"
e2e_close_box Warning
puzzle=$(e2e_wait_window '^Головоломка' 300)
read -r px py < <(e2e_corner "$puzzle")
xdotool mousemove $((px + 100)) $((py + 100))
puzzle_gone() { ! xwininfo -id "$puzzle" 2>/dev/null | grep -q IsViewable; }
e2e_press_until ctrl+w "closed window" puzzle_gone
e2e_command save_matrix
e2e_file_dialog "$E2E_TMP/kept.txt"
e2e_expect_file "$E2E_TMP/kept.txt" "$E2E_TMP/grid"
