#!/usr/bin/env bash
# Builds the Debian source package's binaries the way Debian does (dpkg-buildpackage -us -uc -b) from a
# copy of this tree in FOLDER/velmaro-VERSION, since dpkg-buildpackage writes its results beside the
# tree. Prints the path of the main .deb; the -dbgsym package and the .changes lie beside it.
# Usage: scripts/build-deb.sh FOLDER          (DEB_BUILD_OPTIONS passes through: nocheck, parallel=N)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
folder=$1
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
upstream=${version%-*}
rm -rf "$folder"
mkdir -p "$folder/velmaro-$upstream"
folder=$(cd "$folder" && pwd)
# The tree as a clean clone has it: no build folders, no repository.
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude='./obj-*' -cf - . |
  tar -C "$folder/velmaro-$upstream" -xf -
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
if ! (cd "$folder/velmaro-$upstream" && dpkg-buildpackage -us -uc -b) >"$folder/build.log" 2>&1; then
  tail -n 60 "$folder/build.log" >&2
  echo "build-deb.sh: dpkg-buildpackage failed; the whole log is $folder/build.log" >&2
  exit 1
fi
deb=$folder/velmaro_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
[[ -f $deb ]] || { echo "build-deb.sh: dpkg-buildpackage made no $deb" >&2; exit 1; }
echo "$deb"
