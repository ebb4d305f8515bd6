#!/usr/bin/env bash
# `velmaro-cli matrix` of 1000 different 640 x 480 JPEG pictures (cut from the benchmark photo) into a
# folder in memory, beside the floor of the job: the same files decoded by libjpeg alone in one process
# on the same cores (bench/jpeg_floor.cpp). On one core and on all, in alternating rounds; pictures per
# second, and the ratio ours / floor per round (goal: at least 0.9 on all cores).
#
#   bench/batch_vs_floor.sh [BUILD_DIR] [ROUNDS]   BUILD_DIR holds cli/velmaro-cli and bench/jpeg_floor
#                                                  (default build-bench, 5 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${2:-5}
cli=$build/cli/velmaro-cli
floor=$build/bench/jpeg_floor
for program in "$cli" "$floor"; do
  [[ -x $program ]] || { echo "no $program: configure with -DVELMARO_BENCH=ON and build" >&2; exit 2; }
done
"$root/bench/photos.sh"
photo=$root/bench/out/photo-4000x3000.jpg
small=$root/bench/out/batch-640x480
if [[ ! -f $small/b0999.jpg ]]; then
  mkdir -p "$small"
  /usr/bin/python3 - "$photo" "$small" <<'EOF'
import sys
from PIL import Image
photo = Image.open(sys.argv[1])
for i in range(1000):
    x, y = (i * 131) % (4000 - 640), (i * 97) % (3000 - 480)
    photo.crop((x, y, x + 640, y + 480)).save(f"{sys.argv[2]}/b{i:04d}.jpg", quality=90)
EOF
fi
out=$(mktemp -d /dev/shm/velmaro-batch.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT
all=$(/usr/bin/python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
for cpus in "${all%%,*}" "$all"; do
  ratios=()
  for ((r = 0; r < rounds; ++r)); do
    start=$(date +%s.%N)
    taskset -c "$cpus" "$cli" matrix "$small"/b*.jpg -o "$out" -q
    ours=$(/usr/bin/python3 -c "print(1000 / ($(date +%s.%N) - $start))")
    floorRate=$(taskset -c "$cpus" "$floor" "$small"/b*.jpg)
    ratios+=("$(/usr/bin/python3 -c "print($ours / $floorRate)")")
    printf '  round %d: ours %.0f pictures/s, floor %s pictures/s\n' "$r" "$ours" "$floorRate"
  done
  printf 'taskset -c %s: ours / floor, median of %d rounds: %s\n' "$cpus" "$rounds" \
    "$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%.2f [%.2f-%.2f]", a[int((NR+1)/2)], a[1], a[NR]}')"
done
