#!/usr/bin/env bash
# Our resampling of the 4000 x 3000 benchmark photo beside its peers, in one run: libjpeg decoding the same
# photo (djpeg -dct float, the floor of any tool that opens it) and ImageMagick's box average
# (convert -scale 50%, file reading and writing included, as a user runs it). Prints the ratios.
#
#   bench/resample_vs_peers.sh [BUILD_DIR]     (default: build; needs -DVELMARO_BENCH=ON)
# Needs hyperfine, ImageMagick's /usr/bin/convert, libjpeg's djpeg and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench=$build/bench/bench_resample
out=$root/bench/out
[[ -x $bench ]] || { echo "no $bench: configure with -DVELMARO_BENCH=ON and build bench_resample" >&2; exit 1; }

"$root/bench/photos.sh"
jpg=$out/photo-4000x3000.jpg
bmp=$out/photo-4000x3000.bmp

hyperfine --warmup 1 --runs 7 --export-json "$out/resample-peers.json" \
  -n djpeg "djpeg -dct float -outfile /dev/null '$jpg'" \
  -n convert "/usr/bin/convert '$bmp' -scale 50% '$out/resample-scaled.bmp'" >/dev/null

VELMARO_BENCH_PHOTO=$bmp "$bench" --benchmark_filter='enlarge:0/blur:4|enlarge:1' --benchmark_repetitions=7 \
  --benchmark_format=json --benchmark_out="$out/resample-bench.json" --benchmark_out_format=json >/dev/null

python3 - "$out/resample-peers.json" "$out/resample-bench.json" <<'EOF'
import json, sys
peers = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
ours = {}
for b in json.load(open(sys.argv[2]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        ours[b["run_name"]] = b["real_time"] / 1000  # ms -> s
def pick(kind, job):
    return next(v for k, v in ours.items() if k.startswith(kind) and job in k)
djpeg, convert = peers["djpeg"], peers["convert"]
print(f"djpeg -dct float (decode only)      {djpeg * 1000:8.1f} ms")
print(f"convert -scale 50% (BMP in and out)  {convert * 1000:8.1f} ms")
for job, title in (("enlarge:0/blur:4", "reduction to 2000 x 1500, blur 4"),
                   ("enlarge:1", "enlargement 1000 x 750 to 4000 x 3000")):
    pixels, handler = pick("BM_PixelWork", job), pick("BM_ApplyHandler", job)
    print(f"{title}:")
    print(f"  pixel work {pixels * 1000:7.1f} ms, whole handler {handler * 1000:7.1f} ms"
          f" (pumps and redraws +{(handler / pixels - 1) * 100:.0f} %, {(handler - pixels) * 1000:.1f} ms)")
    print(f"  handler / djpeg {handler / djpeg:.3f}, handler / convert {handler / convert:.3f}")
EOF
