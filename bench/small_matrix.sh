#!/usr/bin/env bash
# What one small save costs beside its decoding: `velmaro-cli matrix` of one 640 x 480 JPEG (cut from the
# benchmark photo) to /dev/null and to a file in memory, beside `djpeg -dct float` of it to the same
# place, timed as whole processes, in rounds that take each program in turn under one `taskset`, on one
# core and on all; the ratio ours / djpeg is taken round by round and its median quoted with its spread.
# Several builds may be named (a build before a change and after it): they take their turns in the same
# rounds.
#
#   bench/small_matrix.sh [VELMARO_CLI...] [-- ROUNDS]   (default build/cli/velmaro-cli, 41 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
clis=()
rounds=41
while [[ $# -gt 0 ]]; do
  if [[ $1 == -- ]]; then rounds=$2; break; fi
  clis+=("$(realpath "$1")")
  shift
done
[[ ${#clis[@]} -gt 0 ]] || clis=("$root/build/cli/velmaro-cli")
for tool in djpeg taskset python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
for cli in "${clis[@]}"; do
  [[ -x $cli ]] || { echo "no $cli: build velmaro-cli first" >&2; exit 2; }
done
"$root/bench/photos.sh"
small=$root/bench/out/small-640x480.jpg
[[ -f $small ]] || /usr/bin/python3 -c '
import sys
from PIL import Image
Image.open(sys.argv[1]).crop((1000, 1000, 1640, 1480)).save(sys.argv[2], quality=90)' \
  "$root/bench/out/photo-4000x3000.jpg" "$small"
work=$(mktemp -d /dev/shm/velmaro-small.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/rounds.py" <<'PY'
import os, statistics, subprocess, sys, time
rounds, small, work, clis = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
cores = len(os.sched_getaffinity(0))
null = open(os.devnull, "wb")

def run(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=null, check=True)
    return time.perf_counter() - start

for target in ("/dev/null", f"{work}/out"):
    peer = ["djpeg", "-dct", "float", "-outfile", target if target == "/dev/null" else f"{work}/peer.ppm", small]
    commands = [[cli, "matrix", small, "-o", target if target == "/dev/null" else f"{target}{i}.txt", "-q"]
                for i, cli in enumerate(clis)] + [peer]
    for command in commands:
        run(command)  # warms the page cache; the outputs exist from now on and are replaced
    times = [[] for _ in commands]
    for r in range(rounds):
        order = list(range(len(commands)))
        for k in order[r % len(order):] + order[:r % len(order)]:
            times[k].append(run(commands[k]))
    for i, cli in enumerate(clis):
        ratios = [a / b for a, b in zip(times[i], times[-1])]
        print(f"{cores:>5}  {'/dev/null' if target == '/dev/null' else 'file':<10}"
              f"{statistics.median(times[i]) * 1e3:>8.2f}{statistics.median(times[-1]) * 1e3:>9.2f}"
              f"{statistics.median(ratios):>7.2f} [{min(ratios):.2f}-{max(ratios):.2f}]  {cli}", flush=True)
PY
echo "matrix of a 640 x 480 JPEG vs djpeg -dct float, $rounds rounds, medians of the per-round ratios"
printf '%5s  %-10s%8s%9s%7s\n' cores output "ours ms" "djpeg ms" ratio
all=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
for cpus in "${all%%,*}" "$all"; do
  taskset -c "$cpus" python3 "$work/rounds.py" "$rounds" "$small" "$work" "${clis[@]}"
done
