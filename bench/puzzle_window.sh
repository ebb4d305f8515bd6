#!/usr/bin/env bash
# The puzzle window's benchmark, pinned to one core and then on every core this shell may use:
#   bench/puzzle_window.sh [build folder, default build-bench] [benchmark options...]
# The fixes' baseline is the exhaustive search (every cell and pair line solved) in the same run; the
# ratio of the two is printed after each run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
scripts/setup.sh bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
cmake --build "$build" --target bench_puzzle_window
bench/photos.sh
export QT_QPA_PLATFORM=offscreen
all=$(taskset -pc $$ | awk -F': ' '{print $2}')
for cores in 0 "$all"; do
  echo "== cores $cores"
  json=$(mktemp)
  taskset -c "$cores" "$build/bench/bench_puzzle_window" --benchmark_counters_tabular=true \
    --benchmark_out="$json" --benchmark_out_format=json "$@" 2> >(grep -v propagateSizeHints >&2)
  python3 - "$json" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
def first(prefix):
    return next((t for n, t in runs.items() if n.startswith(prefix)), None)
for threads, name in (("1", "one thread"), ("0", "all cores")):
    ours = first("BM_Fixes30x30/2/" + threads)
    base = first("BM_Fixes30x30Exhaustive/" + threads)
    if ours and base:
        print(f"fixes of up to two cells, {name}: {ours:.0f} ms vs exhaustive {base:.0f} ms ({base / ours:.1f} x faster)")
PY
  rm -f "$json"
done
