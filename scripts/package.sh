#!/usr/bin/env bash
# Builds Velmaro's Debian packages both ways and checks them:
#  - build-package/velmaro_VERSION_ARCH.deb with cpack, Debian's hardening flags, lintian (no error) and
#    the installed tree's checks on its files;
#  - build-package/debian/velmaro_VERSION-REV_ARCH.deb (and -dbgsym) from debian/ with
#    dpkg-buildpackage, the tests run at build time, checked by tests/package/check_deb.sh; then built
#    again in a second folder and compared byte for byte, which shows the build reproducible.
# Prints the packages' paths. Install one with: sudo apt install ./build-package/velmaro_*.deb
# DEB_BUILD_OPTIONS passes through (parallel=N; default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
scripts/setup.sh test  # the Debian build runs the tests
scripts/setup.sh package
out=build-package
(
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  export CFLAGS CXXFLAGS LDFLAGS
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELMARO_TESTS=OFF \
    >/dev/null
  cmake --build "$out" >/dev/null
)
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

# The Debian way. The second build, in a folder of another name and depth, skips the tests.
debian=$(scripts/build-deb.sh "$out/debian")
tests/package/check_deb.sh "$debian" >&2
again=$(DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-parallel=$(nproc)}" \
  scripts/build-deb.sh "$out/debian-built-again/in-another-folder")
for package in "$debian" "$(dirname "$debian")"/velmaro-dbgsym_*.deb; do
  name=$(basename "$package")
  cmp -s "$package" "$(dirname "$again")/$name" || {
    echo "package.sh: $name differs between two builds in two folders (diffoscope shows how)" >&2
    exit 1
  }
done
echo "$debian"
