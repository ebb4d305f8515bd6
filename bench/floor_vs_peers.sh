#!/usr/bin/env bash
# velmaro-cli beside the floor of each job, on one core and on all: each pair runs in turn (ours, the
# peer, the peer, ours, ...) under the same `taskset`, the ratio is taken round by round and its median
# quoted with its spread, so load that drifts on a shared machine moves both sides alike. Outputs go to a
# folder in memory for ours and the peer alike. Peak memory is ours alone: its maximum resident set in
# runs of its own started by /usr/bin/time, a small process (a child of this script's Python would count
# the Python's memory until it runs the program), so the timed rounds start both sides alike.
#
#   bench/floor_vs_peers.sh [VELMARO_CLI] [ROUNDS]   (default build/cli/velmaro-cli, 15 rounds)
#   ONLY="matrix bw" bench/floor_vs_peers.sh          some of the pairs
#
# Pairs (goal: ours / peer):
#   start-up  velmaro-cli --version              djpeg -version                           <= 2
#   matrix    velmaro-cli matrix photo.jpg       djpeg -dct float photo.jpg               <= 1.1 (1 core), 0.9 (all)
#   bw        velmaro-cli bw photo.bmp           cp photo.bmp                             <= 3
#   decode    velmaro-cli decode matrix.txt      cp matrix.txt, then cp of the 36 MB result  <= 2
#   resize    velmaro-cli resize --width 2000    cp photo.bmp                             <= 3
#   convert   velmaro-cli convert --format jpeg  cjpeg -quality 100 -baseline -dct float  <= 1.05
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/cli/velmaro-cli}
rounds=${2:-15}
for tool in djpeg cjpeg taskset python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
[[ -x $cli ]] || { echo "no $cli: build velmaro-cli first" >&2; exit 2; }

"$root/bench/photos.sh"
jpg=$root/bench/out/photo-4000x3000.jpg
bmp=$root/bench/out/photo-4000x3000.bmp
work=$(mktemp -d /dev/shm/velmaro-floor.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" matrix "$jpg" -o "$work/matrix.txt"
"$cli" decode "$work/matrix.txt" -o "$work/decoded.bmp"

cat >"$work/pairs.py" <<'EOF'
import os, statistics, subprocess, sys, time
cli, rounds, jpg, bmp, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
cores = len(os.sched_getaffinity(0))  # as taskset set them; every command inherits them
null = open(os.devnull, "wb")
only = os.environ.get("ONLY", "").split()

def run(command):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=null, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"failed ({code}): {' '.join(command)}\n{child.stderr.read().decode()}")
    return wall

def peak(command):
    report = f"{work}/peak.txt"
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, stdout=null, stderr=subprocess.DEVNULL,
                   check=True)
    return int(open(report).read().split()[-1]) * 1024

pixels = 4000 * 3000
pairs = [
    ("start-up", [cli, "--version"], ["djpeg", "-version"], 2.0, 2.0),
    ("matrix", [cli, "matrix", jpg, "-o", "/dev/null", "-q"], ["djpeg", "-dct", "float", jpg], 1.1, 0.9),
    ("bw", [cli, "bw", bmp, "-o", f"{work}/bw.bmp", "-q"], ["cp", bmp, f"{work}/cp.bmp"], 3.0, 3.0),
    ("decode", [cli, "decode", f"{work}/matrix.txt", "-o", f"{work}/out.bmp", "-q"],
     ["sh", "-c", f"cp {work}/matrix.txt {work}/cp.txt && cp {work}/decoded.bmp {work}/cp.bmp"], 2.0, 2.0),
    ("resize", [cli, "resize", bmp, "--width", "2000", "-o", f"{work}/small.bmp", "-q"],
     ["cp", bmp, f"{work}/cp.bmp"], 3.0, 3.0),
    ("convert", [cli, "convert", bmp, "--format", "jpeg", "-o", f"{work}/out.jpg", "-q"],
     ["sh", "-c", f"exec cjpeg -quality 100 -baseline -dct float {bmp} > {work}/cjpeg.jpg"], 1.05, 1.05),
]
missed = 0
for name, ours, peer, goal1, goalAll in pairs:
    if only and name not in only:
        continue
    goal = goal1 if cores == 1 else goalAll
    a, b, ratios = [], [], []
    run(ours), run(peer)  # warms the page cache and the file system
    for r in range(rounds):
        if r % 2:
            tb = run(peer); ta = run(ours)
        else:
            ta = run(ours); tb = run(peer)
        a.append(ta); b.append(tb); ratios.append(ta / tb)
    peaks = [peak(ours) for _ in range(3)] if name != "start-up" else [0]
    ratio = statistics.median(ratios)
    ok = ratio <= goal
    missed += not ok
    print(f"{name:<10}{cores:>6}{statistics.median(a) * 1e3:>10.1f}{statistics.median(b) * 1e3:>10.1f}"
          f"{ratio:>8.2f}{f'[{min(ratios):.2f}-{max(ratios):.2f}]':>15}{goal:>7.2f}"
          f"{'-' if name == 'start-up' else f'{max(peaks) / pixels:.2f}':>11}  {'ok' if ok else 'MISSED'}", flush=True)
sys.exit(1 if missed else 0)
EOF

echo "$rounds rounds a pair, medians of the per-round ratios [min-max]; 4000 x 3000 picture"
printf '%-10s%6s%10s%10s%8s%15s%7s%11s\n' job cores "ours ms" "peer ms" ratio spread goal "peak B/px"
all=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
status=0
for cpus in "${all%%,*}" "$all"; do
  taskset -c "$cpus" python3 "$work/pairs.py" "$cli" "$rounds" "$jpg" "$bmp" "$work" || status=1
done
exit $status
