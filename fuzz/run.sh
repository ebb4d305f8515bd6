#!/usr/bin/env bash
# Builds every fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/, then runs one target for the given number of seconds.
#
#   fuzz/run.sh TARGET SECONDS [EXTRA_SEED_FOLDER...] [-- LIBFUZZER_FLAGS...]
#   fuzz/run.sh fuzz_bmp 1800 tests/data/bmp
#
# Seeds come from fuzz/corpus/TARGET (and the extra folders, read only); new finds go to the scratch
# folder build-fuzz/finds/TARGET, crashes, leaks, timeouts and out-of-memory inputs to
# fuzz/regressions/TARGET. The log is build-fuzz/logs/TARGET-<time>.log (with -jobs, each worker's
# log is in build-fuzz/logs/TARGET-<time>/).
# FUZZ_JOBS=N runs N workers (default 1); FUZZ_BUILD overrides the build folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: fuzz/run.sh TARGET SECONDS [EXTRA_SEED_FOLDER...] [-- LIBFUZZER_FLAGS...]"
target=${1:?$usage}
seconds=${2:?$usage}
shift 2
[[ -f $root/fuzz/$target.cpp ]] || { echo "fuzz/run.sh: no fuzz/$target.cpp" >&2; exit 2; }
[[ $seconds =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }

seeds=()
while (($#)) && [[ $1 != -- ]]; do
  [[ -d $1 ]] || { echo "fuzz/run.sh: no folder $1" >&2; exit 2; }
  seeds+=("$(cd "$1" && pwd)")
  shift
done
(($#)) && shift  # the --
extra_flags=("$@")

"$root/scripts/setup.sh" fuzz
build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-1}
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DVELMARO_TESTS=ON -DVELMARO_FUZZ=ON >/dev/null
mapfile -t all < <(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
cmake --build "$build" -j4 --target "${all[@]}"

corpus=$root/fuzz/corpus/$target
regressions=$root/fuzz/regressions/$target
finds=$build/finds/$target
logs=$build/logs
mkdir -p "$corpus" "$regressions" "$finds" "$logs"
run=$logs/$target-$(date +%Y%m%d-%H%M%S)
log=$run.log

# The first folder receives new inputs; the committed corpus and the sample folders are only read.
flags=(-max_total_time="$seconds" -artifact_prefix="$regressions/" -print_final_stats=1 -timeout=30
       -rss_limit_mb=3072)
if ((jobs > 1)); then
  flags+=(-jobs="$jobs" -workers="$jobs")
fi
echo "fuzzing $target for $seconds s; log $log"
# -jobs writes its fuzz-N.log files into the working folder: one of its own, so that runs of other
# targets at the same time keep theirs.
mkdir -p "$run"
cd "$run"
set +e
"$build/fuzz/$target" "${flags[@]}" "${extra_flags[@]}" "$finds" "$corpus" "${seeds[@]}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
echo "exit status $status; new finds in $finds; artifacts, if any, in $regressions"
exit "$status"
