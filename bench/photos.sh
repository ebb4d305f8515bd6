#!/usr/bin/env bash
# Makes the benchmark photos in bench/out (once) with the shared make-photo.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for candidate in "$root/../shared/bench/make-photo.sh" /work/shared/bench/make-photo.sh; do
  if [[ -x $candidate ]]; then
    exec "$candidate" "$root/bench/out" >/dev/null
  fi
done
echo "make-photo.sh not found (it lives in the shared bench folder beside the project)" >&2
exit 2
