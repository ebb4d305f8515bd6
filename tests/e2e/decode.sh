#!/usr/bin/env bash
# A bitmap named ".BMP" opens as JPEG and fails in the error box; the window goes on working. A matrix
# whose first row fails shows the cells decoded before the failing one once the box is closed. A matrix
# file opened through the dialog decodes into the picture the command line makes, shown in "Оригинал".
source "$(dirname "$0")/lib.sh"
e2e_begin
e2e_start_app

cp "$E2E_DATA/jpeg/vgl_6434_0018a.bmp" "$E2E_TMP/kart.BMP"
e2e_command open_picture
e2e_file_dialog "$E2E_TMP/kart.BMP"
e2e_close_box velmaro

printf '1111111a\r\n' >"$E2E_TMP/broken.txt"
e2e_command open_matrix
e2e_file_dialog "$E2E_TMP/broken.txt"
e2e_click 340 180  # "Раскодить"
e2e_close_box velmaro
e2e_sync
shot=$E2E_TMP/broken.png
e2e_shot "$shot"
# "Оригинал" (8, 8) holds Image1 at 8, 18: seven of its eight columns black, the last one white.
read -r dark _ < <(e2e_stats "$shot" 20 40 60 150)
read -r light _ < <(e2e_stats "$shot" 245 40 15 150)
e2e_check "the decoded cells show" "$dark" "$light" 'a < 0.2 && b > 0.8'

# Left half "1", right half "0": 8 x 6.
for _ in 1 2 3 4 5 6; do printf '11110000\r\n'; done >"$E2E_TMP/half.txt"
e2e_command open_matrix
e2e_file_dialog "$E2E_TMP/half.txt"
e2e_click 340 180
e2e_sync
e2e_shot "$shot"
read -r dark _ < <(e2e_stats "$shot" 20 40 100 150)
read -r light _ < <(e2e_stats "$shot" 150 40 100 150)
e2e_check "the picture shows the matrix" "$dark" "$light" 'a < 0.2 && b > 0.8'
e2e_command save_picture
e2e_file_dialog "$E2E_TMP/half.bmp"
"$VELMARO_CLI" decode "$E2E_TMP/half.txt" -o "$E2E_TMP/expected.bmp"
e2e_expect_file "$E2E_TMP/half.bmp" "$E2E_TMP/expected.bmp"
