#!/usr/bin/env bash
# A bitmap opened through the file dialog, "Создать" clicked, then Enter twice more: each Enter makes the
# matrix again (no "Прервано!"), and the matrix saved through the dialog, named without an extension, is
# the model's text.
source "$(dirname "$0")/lib.sh"
e2e_begin
e2e_start_app

picture=$E2E_DATA/jpeg/vgl_6434_0018a.bmp
e2e_command open_picture
e2e_file_dialog "$picture"
e2e_click 340 148  # "Создать"
e2e_sync
for _ in 1 2; do
  e2e_key Return
  e2e_sync
done

e2e_command save_matrix
e2e_file_dialog "$E2E_TMP/kart"
e2e_matrix_model "$picture" >"$E2E_TMP/expected.txt"
e2e_expect_file "$E2E_TMP/kart.txt" "$E2E_TMP/expected.txt"
