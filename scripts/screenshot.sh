#!/usr/bin/env bash
# Takes the README's picture of the main window: starts the program under a virtual display (Xvfb) and
# captures its window into docs/main-window.png.
# Usage: scripts/screenshot.sh [build folder, default build] [output, default docs/main-window.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/setup.sh screenshot
out=${2:-docs/main-window.png}
if [[ ! -x $build/app/velmaro ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target velmaro
fi
mkdir -p "$(dirname "$out")"
[[ $out = /* ]] || out=$PWD/$out
export VELMARO_BIN=$PWD/$build/app/velmaro VELMARO_OUT=$out
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  set -euo pipefail
  "$VELMARO_BIN" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  for _ in $(seq 100); do
    id=$(xwininfo -root -tree 2>/dev/null | awk "/\"Velmaro\"/ {print \$1; exit}")
    [[ -n $id ]] && break
    sleep 0.1
  done
  [[ -n ${id:-} ]] || { echo "screenshot.sh: the main window did not appear" >&2; exit 1; }
  sleep 1  # let the first paint finish
  import -window "$id" "$VELMARO_OUT"
'
echo "Wrote $out"
