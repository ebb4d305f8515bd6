#!/usr/bin/env bash
# How much of a shared core "Низкий" leaves to an ordinary program of another session. A nice-0 busy loop
# runs in a session of its own; on the same core (taskset) runs a busy loop that starts as the window does
# (its own session, then the level asked for: busy_at_priority). Prints the share of the core each got.
# Rows: a plain nice 19 loop (what nice alone gives across sessions), "Низкий", and "Нормальный".
# One core only: the question is who gets a core that both want.
#   bench/priority_share.sh [BUILD_DIR, default build-bench] [CORE, default the last one] [SECONDS, default 3]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
core=${2:-$(($(nproc) - 1))}
seconds=${3:-3}
busy=$build/bench/busy_at_priority
if [[ ! -x $busy ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
  cmake --build "$build" --target busy_at_priority
fi
cputicks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

measure() {
  local name=$1
  shift
  setsid taskset -c "$core" bash -c 'while :; do :; done' &
  local peer=$!
  # Started from this script, which is no process group leader, as a launcher starts the window.
  taskset -c "$core" "$@" >/dev/null &
  local ours=$!
  sleep 0.5
  local a0 b0 a1 b1
  a0=$(cputicks $ours) b0=$(cputicks $peer)
  sleep "$seconds"
  a1=$(cputicks $ours) b1=$(cputicks $peer)
  kill "$peer" "$ours" 2>/dev/null || true
  wait "$peer" "$ours" 2>/dev/null || true
  awk -v n="$name" -v a=$((a1 - a0)) -v b=$((b1 - b0)) \
    'BEGIN {printf "%s\n    ours %5.1f %%   other session %5.1f %%\n", n, 100 * a / (a + b), 100 * b / (a + b)}'
}

echo "core $core, ${seconds} s each; kernel.sched_autogroup_enabled = $(cat /proc/sys/kernel/sched_autogroup_enabled 2>/dev/null || echo n/a)"
measure "nice 19 alone, own session" setsid nice -n 19 bash -c 'while :; do :; done'
measure "Низкий (busy_at_priority idle)" "$busy" idle $((seconds + 2))
measure "Нормальный (busy_at_priority normal)" "$busy" normal $((seconds + 2))
