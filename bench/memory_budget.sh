#!/usr/bin/env bash
# `velmaro-cli resize --width 4000 -j 6` on six 8000 x 6000 bitmaps (48 MP, 144 MB each, made from the
# benchmark photo in a folder in memory; each holds its source picture while its result is written as it
# is made): peak resident memory and time without a budget beyond the default (half of the available
# memory), under --memory 1000 and 600 MiB, and with -j 1. Goal: the peak stays within the budget
# whatever -j asks; inputs wait for room. (`bw` of a bitmap to a bitmap goes through one band of rows and
# holds no picture, so it shows no budget at work.)
#
#   bench/memory_budget.sh [VELMARO_CLI]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/cli/velmaro-cli}
"$root/bench/photos.sh"
work=$(mktemp -d /dev/shm/velmaro-budget.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" resize "$root/bench/out/photo-4000x3000.bmp" --width 8000 -o "$work/p0.bmp" -q
for i in 1 2 3 4 5; do cp "$work/p0.bmp" "$work/p$i.bmp"; done
mkdir "$work/out"
for args in "-j 6" "-j 6 --memory 1000" "-j 6 --memory 600" "-j 1"; do
  /usr/bin/time -f "resize $args: %e s, peak %M KiB" "$cli" resize "$work"/p?.bmp --width 4000 -o "$work/out" \
    $args -q
done
