#!/usr/bin/env bash
# Builds the Debian package build-package/velmaro_VERSION_ARCH.deb (cpack) with Debian's hardening flags,
# then checks it with lintian, which must report no error, and checks its files as the installed tree is
# checked. Prints the package's path.
# Install it with: sudo apt install ./build-package/velmaro_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
scripts/setup.sh package
out=build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELMARO_TESTS=OFF \
  >/dev/null
cmake --build "$out"
rm -f "$out"/velmaro_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
deb=$(echo "$out"/velmaro_*.deb)
[[ -f $deb ]] || { echo "package.sh: cpack made no package" >&2; exit 1; }
lintian --fail-on error --info "$deb" >&2
# The package's tree passes the same checks as an installed build.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
tests/install/check_tree.sh --prefix "$unpacked/usr" >&2
echo "$deb"
