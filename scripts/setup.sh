#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
# Usage: scripts/setup.sh [build|test|screenshot|bench|package|fuzz]
set -euo pipefail
need=(g++ cmake ninja-build qt6-base-dev libfontconfig-dev qt6-svg-dev qt6-translations-l10n libgl-dev libjpeg62-turbo-dev libcadical-dev fonts-dejavu-core fonts-liberation2 libcli11-dev libexpat1-dev libpng-dev libtiff-dev qt6-image-formats-plugins)
case ${1:-build} in
  test) need+=(netpbm desktop-file-utils appstream man-db file libxml2-utils libx11-dev libgtest-dev libgmock-dev libjpeg-turbo-progs python3 python3-pil glpk-utils poppler-utils sgt-puzzles xvfb xauth xdotool x11-utils xclip imagemagick) ;;
  screenshot) need+=(xvfb xauth x11-utils imagemagick) ;;
  bench) need+=(libbenchmark-dev libjpeg-turbo-progs imagemagick netpbm hyperfine python3 python3-pil glpk-utils xvfb xauth x11-utils time) ;;
  # The package's files get the installed tree's checks too.
  package) need+=(dpkg-dev debhelper fakeroot lintian libjpeg-dev file desktop-file-utils appstream libxml2-utils man-db) ;;
  fuzz) need+=(clang libclang-rt-14-dev) ;;
esac
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[[ $(id -u) == 0 ]] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
# Several builds may set up at once (CI, parallel checkouts): wait for apt's locks instead of failing.
lock=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${lock[@]}" update -q
$SUDO apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
