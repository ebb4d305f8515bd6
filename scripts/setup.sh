#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
# Usage: scripts/setup.sh [build|test]
set -euo pipefail
need=(g++ cmake ninja-build qt6-base-dev libgl-dev libjpeg62-turbo-dev libcadical-dev fonts-dejavu-core)
if [[ ${1:-build} == test ]]; then
  need+=(libgtest-dev libgmock-dev libjpeg-turbo-progs glpk-utils xvfb xauth)
fi
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[[ $(id -u) == 0 ]] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
