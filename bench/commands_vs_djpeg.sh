#!/usr/bin/env bash
# The main window's commands on the 4000 x 3000 benchmark photo, through their real handlers offscreen,
# beside libjpeg's own `djpeg -dct float` decoding the same photo saved as a quality-95 JPEG, and `cp` of
# the matrix file. Every round times each of them in turn (the machines are shared, so load drifts); the
# ratios are taken per round, then their median. Goals: creation at most 0.5 x djpeg; decoding and the
# black-and-white conversion each at most 0.7 x djpeg; saving and opening the matrix file each at most
# 3 x cp; the preview of a 1000 x 1000 matrix well under a second; a creation adding at most the picture's
# pixels plus twice the matrix text to the resident memory.
#
#   bench/commands_vs_djpeg.sh [BUILD_DIR] [ROUNDS]   BUILD_DIR holds bench/bench_commands (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-15}
bench=$build/bench/bench_commands
[[ -x $bench ]] || { echo "no $bench: configure with -DVELMARO_BENCH=ON and build bench_commands" >&2; exit 2; }
for tool in djpeg cp python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

"$root/bench/photos.sh"
bmp=$root/bench/out/photo-4000x3000.bmp
jpg=$root/bench/out/photo-4000x3000.jpg

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
"$bench" --measure "$bmp" "$jpg" "$rounds" >"$tmp/rounds.jsonl" 2>"$tmp/stderr" || { cat "$tmp/stderr" >&2; exit 1; }
"$bench" --peak-create "$bmp" >"$tmp/peak.json" 2>"$tmp/stderr" || { cat "$tmp/stderr" >&2; exit 1; }

python3 - "$tmp/rounds.jsonl" "$tmp/peak.json" <<'EOF'
import json, statistics, sys
rounds = [json.loads(line) for line in open(sys.argv[1])]
peak = json.load(open(sys.argv[2]))
med = lambda key: statistics.median(r[key] for r in rounds)
print(f"{len(rounds)} rounds, 4000 x 3000 24-bit picture, matrix file {rounds[0]['matrix_bytes'] / 2**20:.1f} MiB")
for key, label in [("djpeg", "djpeg -dct float"), ("create", "create matrix"), ("decode", "decode matrix"),
                   ("bw", "black and white"), ("cp", "cp matrix file"), ("save", "save matrix"),
                   ("open", "open matrix"), ("preview", "preview 1000 x 1000")]:
    print(f"  {label:20} median {med(key) * 1e3:8.1f} ms")
ok = True
def ratio(label, mine, base, goal):
    global ok
    values = [r[mine] / (r[base] if base != "cp" else (r["cp"] + r["cp2"]) / 2) for r in rounds]
    value = statistics.median(values)
    ok &= value <= goal
    print(f"{label:28} {value:6.3f}  (goal at most {goal}) {'ok' if value <= goal else 'OVER'}")
print("ratios (median of the per-round ratios):")
ratio("create / djpeg", "create", "djpeg", 0.5)
ratio("decode / djpeg", "decode", "djpeg", 0.7)
ratio("black and white / djpeg", "bw", "djpeg", 0.7)
ratio("save matrix / cp", "save", "cp", 3)
ratio("open matrix / cp", "open", "cp", 3)
preview = max(r["preview"] for r in rounds)
ok &= preview < 1
print(f"preview 1000 x 1000: slowest {preview * 1e3:.1f} ms (goal well under a second)")
added = peak["peak_kb"] - peak["baseline_kb"]
goal = peak["pixels_kb"] + 2 * peak["text_kb"]
ok &= added <= goal
print(f"memory a creation adds: {added / 1024:.1f} MiB = pixels {peak['pixels_kb'] / 1024:.1f} MiB + "
      f"{(added - peak['pixels_kb']) / peak['text_kb']:.2f} x the matrix text {peak['text_kb'] / 1024:.1f} MiB "
      f"(goal at most {goal / 1024:.1f} MiB) {'ok' if added <= goal else 'OVER'}")
sys.exit(0 if ok else 1)
EOF
