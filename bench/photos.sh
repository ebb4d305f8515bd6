#!/usr/bin/env bash
# Makes the benchmark photos in bench/out (once) with the shared make-photo.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
make_photo=$root/../shared/bench/make-photo.sh
[[ -x $make_photo ]] && exec "$make_photo" "$root/bench/out" >/dev/null
echo "make-photo.sh not found (it lives in the shared bench folder beside the project)" >&2
exit 2
