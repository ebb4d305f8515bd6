#!/usr/bin/env bash
# `velmaro-cli matrix` against the tools a user might pick instead for the same job, side by side in one
# hyperfine run on the 4000 x 3000 benchmark photo, with how closely each one's text matches ours; then
# 100 small pictures (256 x 192) with -j on all cores against -j 1, into a folder on the disk and one in memory.
#
# Usage: bench/cli_vs_peers.sh [PATH/TO/velmaro-cli]     (default: build/cli/velmaro-cli)
#        RUNS=N sets the timed runs per command (default 10).
# Needs hyperfine, libjpeg's djpeg, ImageMagick, netpbm and Python 3 with Pillow.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/cli/velmaro-cli}")
[[ -x $cli ]] || { echo "velmaro-cli not found at $cli: build it first (cmake --build build --target velmaro-cli)" >&2; exit 1; }
out=$root/bench/out
runs=${RUNS:-10}
cores=$(nproc)
python=/usr/bin/python3
# Debian's ImageMagick binary itself, not a wrapper that may stand first on PATH.
magick=/usr/bin/convert

"$root/bench/photos.sh"
photo=$out/photo-4000x3000.jpg
width=$("$python" -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).size[0])' "$photo")

ours="$cli matrix $photo -o /dev/null"
floor="djpeg -dct float $photo"
pillow="$python $root/bench/pil_matrix.py $photo"
imagemagick="$magick $photo -color-matrix '0.3 0.59 0.11 0.3 0.59 0.11 0.3 0.59 0.11' -threshold 32767 -depth 8 gray:- | tr '\\000\\377' '10' | fold -w $width"
netpbm="jpegtopnm $photo | ppmtopgm | pgmtopbm -threshold -value 0.5 | pnmtoplainpnm | tail -n +3 | tr -d '\\n' | fold -w $width"

echo "== matrix of $(basename "$photo") ($(nproc) cores; $runs runs each, output to /dev/null)"
hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$out/peers.json" \
  -n velmaro-cli "$ours" -n djpeg "$floor" -n pillow "$pillow" -n imagemagick "$imagemagick" -n netpbm "$netpbm" >/dev/null

# Each tool's text, for the share of characters equal to ours.
match=$out/match
mkdir -p "$match"
"$cli" matrix "$photo" -o "$match/velmaro-cli.txt"
sh -c "$pillow" >"$match/pillow.txt"
sh -c "$imagemagick" >"$match/imagemagick.txt"
sh -c "$netpbm" >"$match/netpbm.txt" 2>/dev/null  # jpegtopnm says what it writes

# 100 different pictures of 256 x 192 cut from the photo.
small=$out/small
if [[ ! -f $small/s099.jpg ]]; then
  mkdir -p "$small"
  "$python" - "$photo" "$small" <<'EOF'
import sys
from PIL import Image
photo = Image.open(sys.argv[1])
for i in range(100):
    x, y = (i % 10) * 370, (i // 10) * 280
    photo.crop((x, y, x + 256, y + 192)).save(f"{sys.argv[2]}/s{i:03d}.jpg", quality=95)
EOF
fi
# Once into a folder on the disk and once into one in memory: replacing files on ext4 waits on the
# disk (a rename over an older file starts its write-back), which no -j can share out.
ram=$(mktemp -d /dev/shm/velmaro-small.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$ram"' EXIT
rm -rf "$out/small-out"
echo "== 100 pictures of 256 x 192, matrix into a folder"
hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$out/batch.json" \
  -n "disk 1" "$cli matrix $small/s*.jpg -o $out/small-out -j 1" \
  -n "disk $cores" "$cli matrix $small/s*.jpg -o $out/small-out -j $cores" \
  -n "memory 1" "$cli matrix $small/s*.jpg -o $ram -j 1" \
  -n "memory $cores" "$cli matrix $small/s*.jpg -o $ram -j $cores" >/dev/null

"$python" - "$out" "$cores" <<'EOF'
import json, statistics, sys
out, cores = sys.argv[1], sys.argv[2]

def medians(name):
    with open(f"{out}/{name}") as f:
        return {r["command"]: (statistics.median(r["times"]), r["stddev"] or 0.0) for r in json.load(f)["results"]}

def digits(path):
    with open(path, "rb") as f:
        return f.read().replace(b"\r", b"").replace(b"\n", b"")

t = medians("peers.json")
ours = t["velmaro-cli"][0]
reference = digits(f"{out}/match/velmaro-cli.txt")
print(f"{'tool':<13}{'median':>10}{'sd':>9}   {'ratio':<38}{'equal characters':>17}")
goals = {"djpeg": ("velmaro-cli / djpeg", lambda r: ours / r, "<=", 1.2),
         "pillow": ("pillow / velmaro-cli", lambda r: r / ours, ">=", 2.0),
         "imagemagick": ("imagemagick / velmaro-cli", lambda r: r / ours, ">=", 3.0),
         "netpbm": ("netpbm / velmaro-cli", lambda r: r / ours, ">=", 3.0)}
failed = False
for name in ["velmaro-cli", "djpeg", "pillow", "imagemagick", "netpbm"]:
    median, sd = t[name]
    ratio, share = "", ""
    if name in goals:
        label, f, op, goal = goals[name]
        value = f(median)
        ok = value <= goal if op == "<=" else value >= goal
        failed |= not ok
        ratio = f"{label} = {value:.2f} (goal {op} {goal}) {'ok' if ok else 'MISSED'}"
    if name not in ("velmaro-cli", "djpeg"):
        other = digits(f"{out}/match/{name}.txt")
        equal = sum(a == b for a, b in zip(reference, other))
        share = f"{100.0 * equal / max(len(reference), len(other)):.4f} %"
    print(f"{name:<13}{median:>9.3f}s{sd:>8.3f}s   {ratio:<38}{share:>17}")

b = medians("batch.json")
for place, where in (("disk", "on the disk"), ("memory", "in memory")):
    one, many = b[f"{place} 1"][0], b[f"{place} {cores}"][0]
    print(f"100 small pictures into a folder {where}: -j 1 {one:.3f} s ({100 / one:.0f} pictures/s), "
          f"-j {cores} {many:.3f} s ({100 / many:.0f} pictures/s), speed-up {one / many:.2f} x")
sys.exit(1 if failed else 0)
EOF
