#!/usr/bin/env bash
# What flushing every save to the disk costs a batch: `velmaro-cli convert` of 1000 small bitmaps into a
# folder on the disk, as it is and with its flushes made no-ops (nosync.c, preloaded), run in turn round
# by round under the same `taskset`, on one core and on all. Each file is flushed before its rename and
# each folder once per batch. Goal: flushed / not flushed <= 1.10.
#
#   bench/save_sync.sh [VELMARO_CLI] [ROUNDS]   (default build/cli/velmaro-cli, 11 rounds)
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
cli, rounds, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
cores = len(os.sched_getaffinity(0))
inputs = sorted(f"{out}/in/{n}" for n in os.listdir(f"{out}/in"))
command = [cli, "convert", *inputs, "-o", f"{out}/result", "-j", str(cores), "-q"]
plain = dict(os.environ)
nosync = dict(os.environ, LD_PRELOAD=f"{out}/nosync.so")

def run(env):
    start = time.perf_counter()
    subprocess.run(command, env=env, check=True)
    return time.perf_counter() - start

run(plain), run(nosync)  # every output exists from now on, so each run replaces 1000 files
synced, unsynced, ratios = [], [], []
for r in range(rounds):
    if r % 2:
        b = run(nosync); a = run(plain)
    else:
        a = run(plain); b = run(nosync)
    synced.append(a); unsynced.append(b); ratios.append(a / b)
ratio = statistics.median(ratios)
ok = ratio <= 1.10
print(f"{cores:>5}{statistics.median(synced) * 1e3:>12.1f}{statistics.median(unsynced) * 1e3:>14.1f}"
      f"{ratio:>8.2f}{f'[{min(ratios):.2f}-{max(ratios):.2f}]':>15}  {'ok' if ok else 'MISSED'}", flush=True)
sys.exit(0 if ok else 1)
PY

echo "1000 bitmaps of 64 x 48, convert into a folder on the disk; $rounds rounds, median of per-round ratios"
printf '%5s%12s%14s%8s%15s\n' cores "flushed ms" "no flush ms" ratio spread
all=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
status=0
for cpus in "${all%%,*}" "$all"; do
  taskset -c "$cpus" python3 "$out/pairs.py" "$cli" "$rounds" "$out" || status=1
done
exit $status
