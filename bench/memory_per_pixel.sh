#!/usr/bin/env bash
# Peak memory per pixel of the commands that could hold a whole picture, on a 144 MP picture (the
# 4000 x 3000 photo tiled 3 x 4 into 12000 x 12000, as a 24-bit bitmap and as a JPEG at quality 95),
# one core and all: the program's own maximum resident set over the picture's pixels, the largest of
# ROUNDS runs. The program is started by /usr/bin/time, a small process, and not by this script's Python:
# a child's peak counts the memory of the process it was forked from until it runs the program. Goals:
# bw and resize at most 3.2 bytes a pixel, matrix at most 0.2, into a file and into a pipe; `convert`
# (to-jpeg: the bitmap to a JPEG, to-bmp: the JPEG to a bitmap) at most 3.2, the picture and no copy of
# its file.
#
#   bench/memory_per_pixel.sh [VELMARO_CLI] [ROUNDS]   (default build/cli/velmaro-cli, 3 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/cli/velmaro-cli}
rounds=${2:-3}
for tool in cjpeg taskset python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
[[ -x $cli ]] || { echo "no $cli: build velmaro-cli first" >&2; exit 2; }

"$root/bench/photos.sh"
work=$(mktemp -d /dev/shm/velmaro-memory.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$root/bench/out/photo-4000x3000.bmp" "$work/big.bmp" <<'PY'
import struct, sys
src = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", src, 10)
w, h = struct.unpack_from("<ii", src, 18)
assert (w, h) == (4000, 3000) and struct.unpack_from("<H", src, 28)[0] == 24
stride = w * 3
W, H = 3 * w, 4 * h
with open(sys.argv[2], "wb") as out:
    size = 54 + W * 3 * H
    out.write(b"BM" + struct.pack("<IHHI", size, 0, 0, 54))
    out.write(struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, W * 3 * H, 2835, 2835, 0, 0))
    for _ in range(4):
        for y in range(h):
            row = src[offset + y * stride: offset + (y + 1) * stride]
            out.write(row * 3)
PY
cjpeg -quality 95 "$work/big.bmp" >"$work/big.jpg"

cat >"$work/peaks.py" <<'PY'
import os, subprocess, sys
cli, rounds, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
cores = len(os.sched_getaffinity(0))
pixels = 12000 * 12000
jobs = [
    ("bw", [cli, "bw", f"{work}/big.bmp", "-o", f"{work}/bw.bmp", "-q"], None, 3.2),
    ("resize", [cli, "resize", f"{work}/big.bmp", "--width", "6000", "-o", f"{work}/small.bmp", "-q"], None, 3.2),
    ("matrix", [cli, "matrix", f"{work}/big.jpg", "-o", f"{work}/matrix.txt", "-q"], None, 0.2),
    ("m-pipe", [cli, "matrix", f"{work}/big.jpg", "-q"], "pipe", 0.2),
    ("to-jpeg", [cli, "convert", f"{work}/big.bmp", "-o", f"{work}/out.jpg", "-q"], None, 3.2),
    ("to-bmp", [cli, "convert", f"{work}/big.jpg", "-o", f"{work}/out.bmp", "-q"], None, 3.2),
]
missed = 0
for name, command, output, goal in jobs:
    peak = 0
    for _ in range(rounds):
        report = f"{work}/peak.txt"
        timed = ["/usr/bin/time", "-f", "%M", "-o", report] + command
        # Into a pipe that is read as fast as it is written, or nowhere.
        child = subprocess.Popen(timed, stdout=subprocess.PIPE if output == "pipe" else subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        if output == "pipe":
            while child.stdout.read(1 << 20):
                pass
        _, err = child.communicate()
        if child.returncode != 0:
            sys.exit(f"failed: {' '.join(command)}\n{err.decode()}")
        peak = max(peak, int(open(report).read().split()[-1]) * 1024)
    ok = peak / pixels <= goal
    missed += not ok
    print(f"{name:<8}{cores:>6}{peak / 2**20:>10.1f}{peak / pixels:>8.3f}{goal:>7.2f}  {'ok' if ok else 'MISSED'}",
          flush=True)
sys.exit(1 if missed else 0)
PY

echo "peak resident set of $rounds runs each; 12000 x 12000 picture ($(stat -c %s "$work/big.jpg") bytes of JPEG)"
printf '%-8s%6s%10s%8s%7s\n' job cores "peak MiB" "B/px" goal
all=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
status=0
for cpus in "${all%%,*}" "$all"; do
  taskset -c "$cpus" python3 "$work/peaks.py" "$cli" "$rounds" "$work" || status=1
done
exit $status
