#!/usr/bin/env bash
# `velmaro-cli matrix` of 1000 different 640 x 480 JPEG pictures (cut from the benchmark photo) into a
# folder in memory, beside the floor of the job: the same files decoded by libjpeg alone in one process
# on the same cores (bench/jpeg_floor.cpp). Both are timed alike, as whole processes from outside (start,
# loading, exit), in alternating rounds (ours, floor, floor, ours, ...) under one `taskset`, on one core
# and on all; the ratio ours / floor in pictures per second is taken round by round and its median quoted
# with its spread (goal: at least 0.9 on all cores). Every timed round of ours replaces the outputs of
# the round before, as a batch run again does. Also the median user and system time of each.
# In the same rounds a second floor, bench/jpeg_text_floor.cpp, decodes the files as the first does and
# also stores the same texts with plain write() calls into a folder of its own, over its outputs of the
# round before (FRESH=1: into an emptied folder, emptied outside the timing): ours against it is what
# the careful saves and the rest of the command cost beyond decoding and storing the text.
#
#   bench/batch_vs_floor.sh [BUILD_DIR] [ROUNDS]   BUILD_DIR holds cli/velmaro-cli, bench/jpeg_floor and
#                                                  bench/jpeg_text_floor (default build-bench, 5 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${2:-5}
cli=$build/cli/velmaro-cli
floor=$build/bench/jpeg_floor
textfloor=$build/bench/jpeg_text_floor
for program in "$cli" "$floor" "$textfloor"; do
  [[ -x $program ]] || { echo "no $program: configure with -DVELMARO_BENCH=ON and build" >&2; exit 2; }
done
"$root/bench/photos.sh"
photo=$root/bench/out/photo-4000x3000.jpg
small=$root/bench/out/batch-640x480
if [[ ! -f $small/b0999.jpg ]]; then
  mkdir -p "$small"
  /usr/bin/python3 - "$photo" "$small" <<'PY'
import sys
from PIL import Image
photo = Image.open(sys.argv[1])
for i in range(1000):
    x, y = (i * 131) % (4000 - 640), (i * 97) % (3000 - 480)
    photo.crop((x, y, x + 640, y + 480)).save(f"{sys.argv[2]}/b{i:04d}.jpg", quality=90)
PY
fi
out=$(mktemp -d /dev/shm/velmaro-batch.XXXXXX 2>/dev/null || mktemp -d)
textout=$(mktemp -d /dev/shm/velmaro-batch-text.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$out" "$textout"' EXIT
all=$(/usr/bin/python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
for cpus in "${all%%,*}" "$all"; do
  taskset -c "$cpus" /usr/bin/python3 - "$cli" "$floor" "$textfloor" "$small" "$out" "$textout" "$rounds" \
    "$cpus" "${FRESH:-0}" <<'PY'
import glob, os, shutil, statistics, subprocess, sys, time
cli, floor, textfloor, small, out, textout, rounds, cpus, fresh = sys.argv[1:]
files = sorted(glob.glob(f"{small}/b*.jpg"))
ours = [cli, "matrix", *files, "-o", out, "-q"]
peer = [floor, *files]
texts = [textfloor, textout, *files]
null = open(os.devnull, "wb")

def run(command):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=null)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {command[0]}")
    return wall, usage.ru_utime, usage.ru_stime

def run_texts():
    if fresh == "1":
        shutil.rmtree(textout)
        os.mkdir(textout)
    return run(texts)

run(ours), run(peer), run(texts)  # warms the page cache and makes the outputs that the rounds replace
a, b, c, ratios, textratios, storing = [], [], [], [], [], []
for r in range(int(rounds)):
    if r % 2:
        tc = run_texts(); tb = run(peer); ta = run(ours)
    else:
        ta = run(ours); tb = run(peer); tc = run_texts()
    a.append(ta); b.append(tb); c.append(tc)
    ratios.append(tb[0] / ta[0]); textratios.append(tc[0] / ta[0]); storing.append(tb[0] / tc[0])
    print(f"  round {r}: ours {len(files) / ta[0]:.0f} pictures/s, floor {len(files) / tb[0]:.0f} pictures/s, "
          f"text floor {len(files) / tc[0]:.0f} pictures/s")

def times(runs):
    wall, user, system = (statistics.median(t[i] for t in runs) for i in range(3))
    return f"{wall * 1e3:.1f} ms ({user:.2f} s user, {system:.2f} s sys)"

def spread(values):
    values = sorted(values)
    return f"{statistics.median(values):.2f} [{values[0]:.2f}-{values[-1]:.2f}]"

print(f"taskset -c {cpus}: ours {times(a)}, floor {times(b)}, text floor {times(c)}")
print(f"  ours / floor, median of {rounds} rounds: {spread(ratios)}")
print(f"  ours / text floor: {spread(textratios)}; text floor / floor: {spread(storing)}")
PY
done
