#!/usr/bin/env bash
# Builds and runs the puzzle benchmark: bench/puzzle.sh [build folder] [benchmark options...]
# e.g. bench/puzzle.sh build --benchmark_filter=Suggest
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
cmake --build "$build" --target bench_puzzle
exec "$build/bench/bench_puzzle" --benchmark_counters_tabular=true "$@"
