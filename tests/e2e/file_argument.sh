#!/usr/bin/env bash
# Files named on the command line open once the window shows, in their order: a missing one shows the
# error box, and the picture after it opens all the same. "Создать" then makes the model's matrix.
source "$(dirname "$0")/lib.sh"
e2e_begin
picture=$E2E_DATA/jpeg/vgl_6434_0018a.bmp
e2e_start_app "$E2E_TMP/missing.bmp" "$picture"
e2e_close_box velmaro

e2e_click 340 148  # "Создать"
e2e_sync
e2e_command save_matrix
e2e_file_dialog "$E2E_TMP/kart"
e2e_matrix_model "$picture" >"$E2E_TMP/expected.txt"
e2e_expect_file "$E2E_TMP/kart.txt" "$E2E_TMP/expected.txt"
