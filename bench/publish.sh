#!/usr/bin/env bash
# Publishing from the command line, as a user runs it (start-up, reading, the Qt module loaded for a
# sheet, writing), each against a program that does the nearest job, in one hyperfine run, pinned with
# taskset to one core and to all:
#   - `velmaro-cli sheet` of a random 50 x 50 puzzle (A3, 5 mm cells) as PDF, SVG and PNG at 300 dpi, vs
#     poppler rasterising that PDF page at 300 dpi (pdftoppm) and turning it into SVG (pdftocairo);
#   - `velmaro-cli clues` of a random 1000 x 1000 plain PBM, read and written as PBM, .non, XML, .g and a
#     game ID, vs ImageMagick and netpbm reading and writing the same plain PBM.
# The library alone (no process start-up) is bench_publish.
#
# Usage: bench/publish.sh [PATH/TO/velmaro-cli]     (default: build/cli/velmaro-cli)
#        RUNS=N sets the timed runs per command (default 10).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/cli/velmaro-cli}")
[[ -x $cli ]] || { echo "velmaro-cli not found at $cli: build it first" >&2; exit 1; }
out=$root/bench/out/publish
runs=${RUNS:-10}
python=/usr/bin/python3
mkdir -p "$out"

"$python" - "$out" <<'PY'
import random, sys
rng = random.Random(5)
rows = ("".join(rng.choice("01") for _ in range(50)) + "\r\n" for _ in range(50))
open(f"{sys.argv[1]}/p50.txt", "w", newline="").write("".join(rows))
rng = random.Random(7)
with open(f"{sys.argv[1]}/p1000.pbm", "w") as f:
    f.write("P1\n1000 1000\n")
    for _ in range(1000):
        row = "".join(rng.choice("01") for _ in range(1000))
        f.write("\n".join(row[i:i + 70] for i in range(0, 1000, 70)) + "\n")
PY
cd "$out"
"$cli" sheet p50.txt -o p50.pdf --page a3

all=$("$python" -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
for cpus in "${all%%,*}" "$all"; do
  pin="taskset -c $cpus"
  echo "== sheet of 50 x 50 on A3, taskset -c $cpus ($runs runs each)"
  hyperfine --style basic --warmup 2 --runs "$runs" --export-json sheet.json \
    -n "velmaro-cli sheet pdf" "$pin $cli sheet p50.txt -o s.pdf --page a3" \
    -n "velmaro-cli sheet svg" "$pin $cli sheet p50.txt -o s.svg --page a3" \
    -n "velmaro-cli sheet png 300 dpi" "$pin $cli sheet p50.txt -o s.png --page a3" \
    -n "pdftocairo -svg (peer)" "$pin pdftocairo -svg p50.pdf peer.svg" \
    -n "pdftoppm -r 300 -png (peer)" "$pin pdftoppm -r 300 -png -singlefile p50.pdf peer" >/dev/null
  "$python" - sheet.json <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
for name, t in r.items():
    print(f"  {name:32s} median {t * 1000:7.1f} ms")
print(f"  ratio svg / pdftocairo -svg: {r['velmaro-cli sheet svg'] / r['pdftocairo -svg (peer)']:.2f}; "
      f"png / pdftoppm: {r['velmaro-cli sheet png 300 dpi'] / r['pdftoppm -r 300 -png (peer)']:.2f}")
PY

  echo "== 1000 x 1000 plain PBM read and written, taskset -c $cpus"
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json formats.json \
    -n "velmaro-cli clues --format pbm" "$pin $cli clues p1000.pbm --format pbm -o o.pbm" \
    -n "velmaro-cli clues --format non" "$pin $cli clues p1000.pbm --format non -o o.non" \
    -n "velmaro-cli clues --format xml" "$pin $cli clues p1000.pbm --format xml -o o.xml" \
    -n "velmaro-cli clues --format g" "$pin $cli clues p1000.pbm --format g -o o.g" \
    -n "velmaro-cli clues --format sgt" "$pin $cli clues p1000.pbm --format sgt -o o.sgt" \
    -n "ImageMagick plain PBM (peer)" "$pin /usr/bin/convert p1000.pbm -compress none peer.pbm" \
    -n "netpbm pnmtopnm -plain (peer)" "$pin sh -c 'pnmtopnm -plain p1000.pbm > peer2.pbm'" >/dev/null
  "$python" - formats.json <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
for name, t in r.items():
    print(f"  {name:32s} median {t * 1000:7.1f} ms")
print(f"  ratio pbm / ImageMagick: {r['velmaro-cli clues --format pbm'] / r['ImageMagick plain PBM (peer)']:.2f}; "
      f"pbm / netpbm: {r['velmaro-cli clues --format pbm'] / r['netpbm pnmtopnm -plain (peer)']:.2f}")
PY
  # Each format read back (the 1000 x 1000 files just written), as the text clues.
  for f in o.non o.xml o.g o.sgt; do
    /usr/bin/time -f "  read $f: %e s, peak %M KiB" $pin "$cli" clues "$f" -o /dev/null
  done
done
