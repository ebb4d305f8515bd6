#!/usr/bin/env bash
# Builds the benchmarks (installing the peers they compare with) and runs every one of them on the
# benchmark photo. Figures go to the terminal; see bench/README.md for the goals.
#   bench/run-all.sh [BUILD_DIR, default build-bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
"$root/scripts/setup.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
cmake --build "$build"
"$root/bench/photos.sh"
export QT_QPA_PLATFORM=offscreen
for b in "$build"/bench/bench_*; do
  [[ -f $b && -x $b ]] || continue  # not the build's *_autogen folders
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 || echo "(failed: $b)"
done
echo "== JPEG open vs djpeg";            "$root/bench/jpeg_vs_djpeg.sh" "$build"
echo "== window commands vs djpeg";      "$root/bench/commands_vs_djpeg.sh" "$build"
echo "== resampling vs peers";           "$root/bench/resample_vs_peers.sh" "$build"
echo "== velmaro-cli vs peers";          "$root/bench/cli_vs_peers.sh" "$build/cli/velmaro-cli"
echo "== velmaro-cli suggest";          "$root/bench/puzzle_cli.sh" "$build/cli/velmaro-cli"
echo "== velmaro-cli grid vs djpeg";     "$root/bench/grid_vs_djpeg.sh" "$build"
echo "== priority vs another session";   "$root/bench/priority_share.sh" "$build"
echo "== flushing saves";               "$root/bench/save_sync.sh" "$build/cli/velmaro-cli"
echo "== one small save vs djpeg";       "$root/bench/small_matrix.sh" "$build/cli/velmaro-cli"
