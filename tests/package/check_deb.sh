#!/usr/bin/env bash
# Checks a package made by scripts/build-deb.sh as Debian would receive it: lintian without errors or
# warnings over the .changes (the package and its -dbgsym), the control fields a packager sets, the flags
# the build really used (from the build log beside the package), and its files as the installed tree is
# checked (tests/install/check_tree.sh).
# Usage: check_deb.sh PATH/velmaro_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
folder=$(dirname "$deb")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() {
  echo "package: $*" >&2
  failures=$((failures + 1))
}

changes=$(echo "$folder"/velmaro_*.changes)
# The package's own overrides explain its two warnings; the -dbgsym package, which dh_strip makes, can
# carry none, and inherits the Static-Built-Using field that Debian 12's lintian does not know yet.
out=$(lintian --display-level '>=warning' "$changes" 2>&1 | grep -E '^[EW]: ' |
  grep -vxF 'W: velmaro-dbgsym: unknown-field Static-Built-Using' || true)
[[ -z $out ]] || fail "lintian: $out"
ls "$folder"/velmaro-dbgsym_*.deb >/dev/null 2>&1 || fail "no -dbgsym package beside $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Maintainer) == "$(head -1 "$source_dir/data/maintainer")" ]] ||
  fail "Maintainer is '$(field Maintainer)', not the role address of data/maintainer"
[[ $(field Version) == 1.1.0-[0-9]* ]] || fail "Version is '$(field Version)'"
[[ $(field Built-Using) == 'cadical (= '*')' ]] || fail "Built-Using is '$(field Built-Using)', not CaDiCaL's source"
[[ $(field Static-Built-Using) == 'cadical (= '*'), cli11 (= '*')' ]] ||
  fail "Static-Built-Using is '$(field Static-Built-Using)', not CaDiCaL's and CLI11's sources"

# dpkg-buildflags' optimisation alone: CMake's build type adds none.
log=$folder/build.log
if [[ -f $log ]]; then
  compiles=$(grep -E '/c\+\+ .* -c ' "$log" || true)
  [[ -n $compiles ]] || fail "the build log shows no compiler command"
  grep -q -- ' -O3' <<<"$compiles" && fail "the build compiled with -O3"
  grep -v -q -- '-O2' <<<"$compiles" && fail "a compile of the build lacks dpkg-buildflags' -O2"
  grep -q -- '-fstack-protector-strong' <<<"$compiles" || fail "the build ignored dpkg-buildflags' CXXFLAGS"
fi

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/velmaro-deb.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
cmp -s "$unpacked/usr/share/doc/velmaro/copyright" "$source_dir/data/copyright" ||
  fail "the package's copyright file is not data/copyright"
"$source_dir"/tests/install/check_tree.sh --prefix "$unpacked/usr" >&2 || fail "the package's tree fails the installed tree's checks"

((failures == 0)) || exit 1
echo "package: all checks passed"
