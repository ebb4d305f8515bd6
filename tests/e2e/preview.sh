#!/usr/bin/env bash
# The preview shows the matrix as its picture at once: dark where "1" stands, light where "0" does.
source "$(dirname "$0")/lib.sh"
e2e_begin
e2e_start_app

# Left half "1", right half "0": 40 x 20.
for _ in $(seq 20); do printf '%s\r\n' 1111111111111111111100000000000000000000; done >"$E2E_TMP/half.txt"
e2e_command open_matrix
e2e_file_dialog "$E2E_TMP/half.txt"
e2e_click $((288 + 87)) $((56 + 17))  # the first small button of "Копия"
preview=$(e2e_wait_window '^Предпросмотр$' 200)
e2e_preview_painted() {
  e2e_shot "$E2E_TMP/preview.png"
  read -r dark _ < <(e2e_stats_in "$E2E_TMP/preview.png" "$preview" 10 10 80 80)
  awk -v d="$dark" 'BEGIN {exit !(d < 0.5)}'
}
e2e_until "the preview's first paint" e2e_preview_painted
read -r dark _ < <(e2e_stats_in "$E2E_TMP/preview.png" "$preview" 10 10 80 80)
read -r light _ < <(e2e_stats_in "$E2E_TMP/preview.png" "$preview" 140 10 80 80)
e2e_check "the preview shows the picture" "$dark" "$light" 'a < 0.2 && b > 0.8'
read -r px py < <(e2e_corner "$preview")
xdotool mousemove $((px + 100)) $((py + 60)) key Escape
e2e_wait_gone "$preview"
