#!/usr/bin/env bash
# Builds every test and fuzz replay with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# and runs them; any finding fails its test. Arguments go to ctest (e.g. -R platform).
# Tests labelled "e2e" (a real window under Xvfb) are left to ./test.sh: they add little here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARO_TESTS=ON -DVELMARO_SANITIZE=ON \
  >/dev/null
cmake --build build-asan
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# A test that fails runs once more: under a heavy load LeakSanitizer's own thread that stops the process
# for its leak check has been seen to crash (a "fatal error", no leak found). A finding fails both runs.
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -LE e2e --repeat until-pass:2 "$@"
