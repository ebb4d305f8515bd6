#!/usr/bin/env bash
# Builds every test and fuzz replay with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# and runs them; any finding fails its test. Arguments go to ctest (e.g. -R codecs).
# Tests labelled "e2e" (a real window under Xvfb) and "package" (a build of the Debian package, without
# sanitizers) are left to ./test.sh: they add nothing here.
# scripts/lsan.supp holds the leaks of libraries that are theirs, not ours.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARO_TESTS=ON -DVELMARO_SANITIZE=ON \
  >/dev/null
cmake --build build-asan
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
status=0
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -LE 'e2e|package' "$@" || status=$?
((status == 0)) && exit 0

# One failure is no finding: under a heavy load LeakSanitizer's own thread that stops the process for its
# leak check has crashed ("LeakSanitizer has encountered a fatal error", no leak reported). A test whose
# output says that and nothing else runs once more, alone; any other failure fails the run.
log=build-asan/Testing/Temporary/LastTest.log
failed=build-asan/Testing/Temporary/LastTestsFailed.log
[[ -s $failed ]] || exit "$status"
cp "$log" build-asan/first-run.log
tracer_crashes=()
while IFS=: read -r number name; do
  output=$(awk -v name="$name" '
    /^[0-9]+\/[0-9]+ Testing: / { on = substr($0, index($0, "Testing: ") + 9) == name }
    on { print }
    on && index($0, "\"" name "\" end time:") == 1 { exit }' build-asan/first-run.log)
  if grep -q 'LeakSanitizer has encountered a fatal error' <<<"$output" &&
    ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:|\[  FAILED  \]' <<<"$output"; then
    tracer_crashes+=("$number")
  else
    echo "sanitize.sh: $name failed" >&2
    exit "$status"
  fi
done <"$failed"
for number in "${tracer_crashes[@]}"; do
  echo "sanitize.sh: test $number: LeakSanitizer's tracer crashed; running it once more" >&2
  ctest --test-dir build-asan --output-on-failure -I "$number,$number" || exit 1
done
