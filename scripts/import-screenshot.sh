#!/usr/bin/env bash
# Takes the README's picture of "Из картинки…": the kart picture of the README's example opened as the
# working picture, the dialog on it with a 40-cell grid in "по линиям" mode and its preview. Drives the
# real program under Xvfb with the end-to-end flows' helpers.
# Usage: scripts/import-screenshot.sh [build folder, default build] [output, default docs/import-dialog.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/import-dialog.png}
scripts/setup.sh test
if [[ ! -x $build/app/velmaro ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target velmaro
fi
mkdir -p "$(dirname "$out")"
[[ $out = /* ]] || out=$PWD/$out
export VELMARO_BIN=$PWD/$build/app/velmaro
source tests/e2e/lib.sh
e2e_begin
e2e_start_app tests/data/jpeg/vgl_6434_0018a.bmp
e2e_sync
e2e_menu functions "Up Return"
dialog=$(e2e_wait_window '^Из картинки$' 300)
xdotool windowfocus "$dialog"
sleep 0.5
# The width field: the second control after "Файл…"; the height follows the proportions.
xdotool key Tab ctrl+a
xdotool type 40
xdotool key Tab
sleep 2  # the preview's check of a 40-cell grid takes milliseconds; the repaint follows
import -window "$dialog" "$out"
echo "Wrote $out"
