#!/usr/bin/env bash
# The window's start-up beside a bare Qt main window (bench/bare_window.cpp), under one Xvfb, on one core
# and on all: from starting the program to the map of its first window, as the X server reports it
# (xev on the root window), then the resident memory and threads once it has rested half a second. Two
# peers: the bare window, and the bare window with a menu bar, a label and a button (--text), which loads
# fonts and lays out text as ours must. The three start in turn round by round; each ratio is taken per
# round and its median quoted with its spread.
#
#   bench/window_vs_bare.sh [BUILD_DIR] [ROUNDS]   BUILD_DIR holds app/velmaro and bench/bare_window
#                                                  (default build-bench, 15 rounds)
# Goals: start-up at most 1.5 x the bare window; memory at rest at most 1.2 x (both against the plain one).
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
    def start(command):
        begin = time.perf_counter()
        child = subprocess.Popen(command, env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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

    peers = [("bare", [bare]), ("bare with text", [bare, "--text"])]
    for command in [[ours]] + [p for _, p in peers]:
        start(command)  # warms the file cache and the font cache
    rows = []
    for r in range(rounds):
        # Each takes every place in the order in turn, so none always follows the same one.
        order = [0, 1, 2][r % 3:] + [0, 1, 2][:r % 3]
        runs = {}
        for k in order:
            runs[k] = start([ours] if k == 0 else peers[k - 1][1])
        rows.append(runs)
    med = statistics.median
    a = [row[0] for row in rows]
    print(f"{cores:>5}  ours: start {med([t[0] for t in a]) * 1e3:6.1f} ms, rest {med([t[1] for t in a]) / 2**20:5.1f} MiB,"
          f" {a[-1][2]} threads", flush=True)
    for k, (name, _) in enumerate(peers, 1):
        b = [row[k] for row in rows]
        ratio = [row[0][0] / row[k][0] for row in rows]
        memory = [row[0][1] / row[k][1] for row in rows]
        goal = "  (goals 1.5, 1.2)" if k == 1 else ""
        print(f"       vs {name:<15} start {med([t[0] for t in b]) * 1e3:6.1f} ms, ratio {med(ratio):.2f}"
              f" [{min(ratio):.2f}-{max(ratio):.2f}]  |  rest {med([t[1] for t in b]) / 2**20:5.1f} MiB,"
              f" {b[-1][2]} threads, ratio {med(memory):.2f} [{min(memory):.2f}-{max(memory):.2f}]{goal}",
              flush=True)
EOF
all=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
echo "cores  window start to its map, ours vs a bare Qt window and one with text; memory at rest"
for cpus in "${all%%,*}" "$all"; do
  VELMARO_SCRIPTS=$root/scripts taskset -c "$cpus" python3 "$work/window.py" "$build/app/velmaro" "$build/bench/bare_window" "$rounds"
done
