#!/usr/bin/env bash
# The settings window: a width typed into its field sets the height in proportion, "Применить" resizes the
# picture, and the matrix made of it is the command line's for the same size.
source "$(dirname "$0")/lib.sh"
e2e_begin
e2e_start_app
picture=$E2E_DATA/jpeg/vgl_6434_0018a.bmp  # 119 x 96
e2e_command open_picture
e2e_file_dialog "$picture"

e2e_command settings
settings=$(e2e_wait_window '^Настройка$' 200)
# The width field (24, 16 in "Размер изображения" at 8, 8): select its text and type over it.
e2e_click_in "$settings" 60 35
xdotool key --delay 30 ctrl+a
xdotool type --delay 30 60
e2e_click_in "$settings" 168 173  # "Применить"
e2e_wait_gone "$settings"
e2e_click 340 148  # "Создать"
e2e_sync
e2e_command save_matrix
e2e_file_dialog "$E2E_TMP/small.txt"

"$VELMARO_CLI" resize "$picture" --width 60 -o "$E2E_TMP/small.bmp"
"$VELMARO_CLI" matrix "$E2E_TMP/small.bmp" -o "$E2E_TMP/expected.txt"
e2e_expect_file "$E2E_TMP/small.txt" "$E2E_TMP/expected.txt"
# 60 x 48: the height followed the width (96 * 60 / 119, truncated).
e2e_check "rows and columns" "$(wc -l <"$E2E_TMP/small.txt")" "$(head -1 "$E2E_TMP/small.txt" | tr -d '\r\n' | wc -c)" 'a == 48 && b == 60'
