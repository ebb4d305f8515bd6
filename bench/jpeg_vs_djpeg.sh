#!/usr/bin/env bash
# Opening the 4000 x 3000 benchmark photo (quality 95) against libjpeg's own djpeg, in the same run:
# whole processes timed with hyperfine in alternating rounds (the machines are shared, so load drifts),
# then the peak memory of both. The goal: at most 1.15 times djpeg's time, and a peak of at most about
# twice the decoded picture.
#
#   bench/jpeg_vs_djpeg.sh [BUILD_DIR] [ROUNDS]     BUILD_DIR holds bench/bench_jpeg (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-6}
bench=$build/bench/bench_jpeg
[[ -x $bench ]] || { echo "no $bench: configure with -DVELMARO_BENCH=ON and build bench_jpeg" >&2; exit 2; }
for tool in djpeg hyperfine python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

"$root/bench/photos.sh"
photo=$root/bench/out/photo-4000x3000.jpg

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
djpeg_cmd="djpeg -dct float -outfile /dev/null '$photo'"
ours_cmd="'$bench' --open '$photo'"
for ((i = 1; i <= rounds; i++)); do
  # Alternate which command goes first, so neither always meets the same load.
  if ((i % 2)); then order=(-n djpeg "$djpeg_cmd" -n velmaro "$ours_cmd"); else order=(-n velmaro "$ours_cmd" -n djpeg "$djpeg_cmd"); fi
  hyperfine -N --warmup 3 --runs 10 --export-json "$tmp/round$i.json" "${order[@]}" >/dev/null 2>&1
done

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
djpeg_kb=$(peak djpeg -dct float -outfile /dev/null "$photo")
ours_kb=$(peak "$bench" --open "$photo")

python3 - "$tmp" "$rounds" "$djpeg_kb" "$ours_kb" <<'EOF'
import json, statistics, sys
folder, rounds, djpeg_kb, ours_kb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ratios, times = [], {"djpeg": [], "velmaro": []}
for i in range(1, rounds + 1):
    results = {r["command"]: r for r in json.load(open(f"{folder}/round{i}.json"))["results"]}
    for name in times:
        times[name].append(results[name]["median"])
    ratios.append(results["velmaro"]["median"] / results["djpeg"]["median"])
for name, values in times.items():
    print(f"{name:8} median of rounds {statistics.median(values) * 1e3:7.1f} ms")
ratio = statistics.median(ratios)
print("ratio per round:", " ".join(f"{r:.3f}" for r in ratios))
print(f"open / djpeg: {ratio:.3f} (goal at most 1.15) {'ok' if ratio <= 1.15 else 'OVER'}")
decoded_kb = 4000 * 3000 * 3 / 1024
print(f"peak memory: velmaro {ours_kb / 1024:.1f} MiB = {ours_kb / decoded_kb:.2f} x the decoded picture"
      f" (goal about 2); djpeg {djpeg_kb / 1024:.1f} MiB (streams rows, keeps no picture)")
EOF
