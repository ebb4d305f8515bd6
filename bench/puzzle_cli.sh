#!/usr/bin/env bash
# `velmaro-cli suggest` over all 255 thresholds of a 60 x 40 picture (goal: about a second on this
# machine's cores), timed by hyperfine as a user runs it: opening the picture, making and checking every
# threshold's matrix, printing the table. Two pictures: a synthetic one like a small photo (gradient, dark
# disc, light box, stripes, noise), which leaves many thresholds with several solutions, and the benchmark
# photo reduced to 60 x 40 by velmaro-cli itself; the first also with -j 1, to show the parallel gain.
#
# Usage: bench/puzzle_cli.sh [PATH/TO/velmaro-cli]     (default: build/cli/velmaro-cli)
#        RUNS=N sets the timed runs per command (default 10).
# Needs hyperfine, and Python 3 with Pillow for the synthetic picture.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/cli/velmaro-cli}")
[[ -x $cli ]] || { echo "velmaro-cli not found at $cli: build it first (cmake --build build --target velmaro-cli)" >&2; exit 1; }
out=$root/bench/out
runs=${RUNS:-10}
python=/usr/bin/python3
mkdir -p "$out"

synthetic=$out/puzzle-synthetic-60x40.bmp
"$python" - "$synthetic" <<'EOF'
import math, random, sys
from PIL import Image
w, h = 60, 40
rng = random.Random(1)
img = Image.new("RGB", (w, h))
for y in range(h):
    for x in range(w):
        v = 40 + 180 * x / (w - 1)
        dx, dy = x - w * 0.35, y - h * 0.5
        if dx * dx + dy * dy < h * h * 0.09:
            v -= 90
        if w * 0.6 < x < w * 0.85 and h * 0.2 < y < h * 0.7:
            v = 255 - v * 0.5
        v += 30 * math.sin(y * 0.5) + rng.gauss(0, 30)
        g = max(0, min(255, round(v)))
        img.putpixel((x, y), (g, g, g))
img.save(sys.argv[1])
EOF

"$root/bench/photos.sh"
photo=$out/puzzle-photo-60x40.bmp
"$cli" resize "$out/photo-4000x3000.jpg" --width 60 --height 40 -o "$photo"

# What each run finds: the verdicts over the 255 thresholds and the suggestion.
for picture in "$synthetic" "$photo"; do
  table=$("$cli" suggest "$picture")
  echo "== $(basename "$picture"): $(tail -n 1 <<<"$table")"
  tail -n +2 <<<"$table" | head -n -1 | cut -c 19-48 | sed 's/ *$//' | sort | uniq -c
done

echo "== suggest, 255 thresholds of 60 x 40 ($(nproc) cores; $runs runs each)"
hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$out/puzzle-cli.json" \
  -n "synthetic, all cores" "$cli suggest $synthetic" \
  -n "synthetic, -j 1" "$cli suggest $synthetic -j 1" \
  -n "photo, all cores" "$cli suggest $photo" >/dev/null
"$python" - "$out/puzzle-cli.json" <<'EOF'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{r['command']:22s} median {r['median']:.3f} s  (min {r['min']:.3f}, max {r['max']:.3f})")
EOF

# `check` of five random 200 x 200 matrices (half filled, seeds 1 to 5), on one core and on all (goal:
# each within 2 s and 250 MB): time and peak memory of each.
random_dir=$out/puzzle-random
mkdir -p "$random_dir"
"$python" - "$random_dir" <<'EOF'
import random, sys
for seed in range(1, 6):
    rng = random.Random(seed)
    rows = ("".join(rng.choice("01") for _ in range(200)) + "\r\n" for _ in range(200))
    open(f"{sys.argv[1]}/r{seed}.txt", "w", newline="").write("".join(rows))
EOF
all=$("$python" -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
for cpus in "${all%%,*}" "$all"; do
  echo "== check, random 200 x 200, taskset -c $cpus"
  for seed in 1 2 3 4 5; do
    taskset -c "$cpus" /usr/bin/time -f "r$seed: %e s, peak %M KiB" "$cli" check "$random_dir/r$seed.txt" \
      2>&1 >/dev/null | grep -v "exited with" || true
  done
done
