#!/usr/bin/env bash
# The window at rest as the screen shows it: the three small buttons of "Копия" stand out from their group,
# and the frame of "Копия" runs through its caption, above the buttons.
source "$(dirname "$0")/lib.sh"
e2e_begin
e2e_start_app
shot=$E2E_TMP/rest.png
e2e_shot "$shot"

# Inside "Копия" (288, 56): the empty strip between the copy and the buttons.
read -r _ plain < <(e2e_stats "$shot" $((288 + 68)) $((56 + 20)) 8 36)
for top in 10 28 46; do
  read -r _ button < <(e2e_stats "$shot" $((288 + 80)) $((56 + top)) 15 15)
  e2e_check "small button at $top draws itself" "$button" "$plain" 'a > b + 0.05'
done
# The frame's top line, right of the caption, lies above the first button (a row of the group's own colour
# would have no spread between the caption and the buttons).
read -r _ line < <(e2e_stats "$shot" $((288 + 60)) 56 40 9)
e2e_check "frame line through the caption" "$line" "$plain" 'a > b + 0.05'
