#!/usr/bin/env bash
# What flushing every save to the disk costs a batch: `velmaro-cli convert` of 1000 small bitmaps into a
# folder on the disk, as it is and with its flushes made no-ops (nosync.c, preloaded), run in turn round
# by round under the same `taskset`, on one core and on all. Each file is flushed before its rename and
# each folder once per batch. Goal: flushed / not flushed <= 1.10.
#
#   bench/save_sync.sh [VELMARO_CLI] [ROUNDS]   (default build/cli/velmaro-cli, 11 rounds)
#   VS=OTHER_CLI bench/save_sync.sh ...          also another build in the same rounds, flushed, and the
#                                                ratio of their times (another way of flushing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/cli/velmaro-cli}")
rounds=${2:-11}
for tool in cc taskset python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
[[ -x $cli ]] || { echo "no $cli: build velmaro-cli first" >&2; exit 2; }

"$root/bench/photos.sh"
out=$root/bench/out/save-sync
mkdir -p "$out"
cc -O2 -shared -fPIC -o "$out/nosync.so" "$root/bench/nosync.c"
# 1000 different 64 x 48 pictures cut from the photo, on the disk beside the outputs.
if [[ ! -f $out/in/p999.bmp ]]; then
  mkdir -p "$out/in"
  "$cli" resize "$root/bench/out/photo-4000x3000.jpg" --width 2560 -o "$out/big.bmp" -q
  python3 - "$out/big.bmp" "$out/in" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, width, height = struct.unpack_from("<I", data, 10)[0], *struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
w, h = 64, 48
for i in range(1000):
    x, y = (i % 40) * w, (i // 40) * h
    rows = b"".join(data[offset + (height - 1 - (y + r)) * stride + x * 3:][:w * 3] for r in reversed(range(h)))
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(rows), 0, 0, 54, 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
    open(f"{sys.argv[2]}/p{i:03d}.bmp", "wb").write(header + rows)
PY
fi

cat >"$out/pairs.py" <<'PY'
import os, statistics, subprocess, sys, time
cli, rounds, out, vs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
cores = len(os.sched_getaffinity(0))
inputs = sorted(f"{out}/in/{n}" for n in os.listdir(f"{out}/in"))
plain = dict(os.environ)
nosync = dict(os.environ, LD_PRELOAD=f"{out}/nosync.so")
# Each kind of run replaces its own 1000 outputs.
kinds = [(cli, plain, "result"), (cli, nosync, "result-nosync")] + ([(vs, plain, "result-vs")] if vs else [])

def run(kind):
    program, env, folder = kinds[kind]
    start = time.perf_counter()
    subprocess.run([program, "convert", *inputs, "-o", f"{out}/{folder}", "-j", str(cores), "-q"], env=env,
                   check=True)
    return time.perf_counter() - start

for k in range(len(kinds)):
    run(k)  # every output exists from now on, so each run replaces 1000 files
times = [[] for _ in kinds]
for r in range(rounds):
    # Each kind takes every place in the order in turn.
    order = list(range(len(kinds)))
    for k in order[r % len(order):] + order[:r % len(order)]:
        times[k].append(run(k))

def spread(values):
    return f"{statistics.median(values):.2f} [{min(values):.2f}-{max(values):.2f}]"

ratios = [a / b for a, b in zip(times[0], times[1])]
ok = statistics.median(ratios) <= 1.10
line = (f"{cores:>5}{statistics.median(times[0]) * 1e3:>12.1f}{statistics.median(times[1]) * 1e3:>14.1f}"
        f"{spread(ratios):>20}  {'ok' if ok else 'MISSED'}")
if vs:
    line += (f"  |  other {statistics.median(times[2]) * 1e3:.1f} ms, other / no flush "
             f"{spread([a / b for a, b in zip(times[2], times[1])])}, ours / other "
             f"{spread([a / b for a, b in zip(times[0], times[2])])}")
print(line, flush=True)
sys.exit(0 if ok else 1)
PY

echo "1000 bitmaps of 64 x 48, convert into a folder on the disk; $rounds rounds, median of per-round ratios"
printf '%5s%12s%14s%20s\n' cores "flushed ms" "no flush ms" "ratio [spread]"
all=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
status=0
for cpus in "${all%%,*}" "$all"; do
  taskset -c "$cpus" python3 "$out/pairs.py" "$cli" "$rounds" "$out" "${VS:+$(realpath "$VS")}" || status=1
done
exit $status
