#!/usr/bin/env bash
# `velmaro-cli grid` of the 4000 x 3000 benchmark photo to an 80 x 60 grid beside libjpeg's own
# `djpeg -scale 1/8` of the same file, whole processes in alternating rounds under one `taskset`, on one
# core and on all; the ratio is taken round by round and its median kept. Goal: grid at most 2 x djpeg.
# Then `-t auto` on the same grid on all cores: goal under 1 s.
#
#   bench/grid_vs_djpeg.sh [BUILD_DIR] [ROUNDS]   BUILD_DIR holds cli/velmaro-cli (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-21}
cli=$build/cli/velmaro-cli
[[ -x $cli ]] || { echo "no $cli: build velmaro-cli first" >&2; exit 2; }
for tool in djpeg taskset; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
"$root/bench/photos.sh"
jpg=$root/bench/out/photo-4000x3000.jpg
all=$(taskset -pc $$ | awk -F': ' '{print $2}')
status=0
for cpus in 2 "$all"; do
  taskset -c "$cpus" /usr/bin/python3 - "$cli" "$jpg" "$rounds" "$cpus" <<'PY' || status=1
import statistics, subprocess, sys, time
cli, jpg, rounds, cpus = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
ours = [cli, "grid", jpg, "--size", "80x60", "-q", "-o", "/dev/null"]
peer = ["djpeg", "-scale", "1/8", "-outfile", "/dev/null", jpg]
def run(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
a, b, ratios = [], [], []
for i in range(rounds):
    if i % 2:
        y = run(peer); x = run(ours)
    else:
        x = run(ours); y = run(peer)
    a.append(x); b.append(y); ratios.append(x / y)
ratio = statistics.median(ratios)
print(f"taskset -c {cpus}: grid 80x60 median {statistics.median(a) * 1e3:.1f} ms, "
      f"djpeg -scale 1/8 median {statistics.median(b) * 1e3:.1f} ms, ratio {ratio:.2f} "
      f"(goal at most 2) {'ok' if ratio <= 2 else 'OVER'}")
if "," in cpus or "-" in cpus:
    auto = [run(ours + ["-t", "auto"]) for _ in range(rounds)]
    slowest = max(auto)
    print(f"taskset -c {cpus}: grid 80x60 -t auto median {statistics.median(auto) * 1e3:.1f} ms, slowest "
          f"{slowest * 1e3:.1f} ms (goal under 1 s) {'ok' if slowest < 1 else 'OVER'}")
    sys.exit(0 if ratio <= 2 and slowest < 1 else 1)
sys.exit(0 if ratio <= 2 else 1)
PY
done
exit $status
