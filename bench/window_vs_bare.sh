#!/usr/bin/env bash
# The window's start-up beside a bare Qt main window (bench/bare_window.cpp), under one Xvfb, on one core
# and on all: from starting the program to the map of its first window, as the X server reports it
# (xev on the root window), then the resident memory and threads once it has rested half a second. The
# two start in turn round by round; the ratio is taken per round and its median quoted with its spread.
#
#   bench/window_vs_bare.sh [BUILD_DIR] [ROUNDS]   BUILD_DIR holds app/velmaro and bench/bare_window
#                                                  (default build-bench, 15 rounds)
# Goals: start-up at most 1.5 x the bare window; memory at rest at most 1.2 x.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${2:-15}
for program in "$build/app/velmaro" "$build/bench/bare_window"; do
  [[ -x $program ]] || { echo "no $program: configure with -DVELMARO_BENCH=ON and build" >&2; exit 2; }
done
for tool in Xvfb xev stdbuf taskset python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/window.py" <<'EOF'
import os, statistics, subprocess, sys, time
ours, bare, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
cores = len(os.sched_getaffinity(0))
sys.path.insert(0, os.environ["VELMARO_SCRIPTS"])
from xserver import WatchedServer

with WatchedServer() as x:
    def start(program):
        begin = time.perf_counter()
        child = subprocess.Popen([program], env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not x.wait_for_map():
            child.kill()
            sys.exit("xev stopped watching the root window")
        mapped = time.perf_counter() - begin
        time.sleep(0.5)
        status = dict(line.split(":", 1) for line in open(f"/proc/{child.pid}/status"))
        rss, threads = int(status["VmRSS"].split()[0]) * 1024, int(status["Threads"])
        child.kill()
        child.wait()
        return mapped, rss, threads

    start(ours), start(bare)  # warms the file cache and the font cache
    rows = []
    for r in range(rounds):
        if r % 2 == 0:
            a = start(ours); b = start(bare)
        else:
            b = start(bare); a = start(ours)
        rows.append((a, b))
    ratio = [a[0] / b[0] for a, b in rows]
    memory = [a[1] / b[1] for a, b in rows]
    med = lambda values: statistics.median(values)
    print(f"{cores:>5}  start {med([a[0] for a, _ in rows]) * 1e3:6.1f} ms vs {med([b[0] for _, b in rows]) * 1e3:6.1f} ms"
          f"  ratio {med(ratio):.2f} [{min(ratio):.2f}-{max(ratio):.2f}] (goal 1.5)"
          f"  |  rest {med([a[1] for a, _ in rows]) / 2**20:5.1f} MiB, {rows[-1][0][2]} threads vs"
          f" {med([b[1] for _, b in rows]) / 2**20:5.1f} MiB, {rows[-1][1][2]} threads"
          f"  ratio {med(memory):.2f} [{min(memory):.2f}-{max(memory):.2f}] (goal 1.2)", flush=True)
EOF
all=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
echo "cores  window start to its map, ours vs a bare Qt window; memory at rest"
for cpus in "${all%%,*}" "$all"; do
  VELMARO_SCRIPTS=$root/scripts taskset -c "$cpus" python3 "$work/window.py" "$build/app/velmaro" "$build/bench/bare_window" "$rounds"
done
