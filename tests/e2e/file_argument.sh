#!/usr/bin/env bash
# Files named on the command line open once the window shows, in their order: a missing one shows the
# error box, and the picture after it opens all the same. "Создать" then makes the model's matrix.
source "$(dirname "$0")/lib.sh"
e2e_begin
picture=$E2E_DATA/jpeg/vgl_6434_0018a.bmp
e2e_start_app "$E2E_TMP/missing.bmp" "$picture"
e2e_close_box velmaro

e2e_create_and_expect_matrix "$picture" kart
