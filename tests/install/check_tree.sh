#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree as a desktop and a user meet it: every
# file in its place, the desktop entry, the metainfo and the icons valid, the manual pages rendering, the
# completion answering, and both programs answering --version without a display.
# Usage: check_tree.sh BUILD_FOLDER      installs it first
#        check_tree.sh --prefix FOLDER    checks a tree installed there (a package unpacked)
set -euo pipefail
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmaro-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
if [[ $1 == --prefix ]]; then
  prefix=$2
else
  prefix=$scratch/prefix
  cmake --install "$1" --prefix "$prefix" >/dev/null
fi
failures=0
fail() {
  echo "install tree: $*" >&2
  failures=$((failures + 1))
}

share=$prefix/share
sizes=(16 32 48 64 128 256)
expected=(
  bin/velmaro bin/velmaro-cli
  lib/velmaro/libvelmaro-images.so lib/velmaro/libvelmaro-sheet.so lib/velmaro/libvelmaro-print.so
  lib/velmaro/libvelmaro-writers.so
  share/applications/org.velmaro.velmaro.desktop
  share/metainfo/org.velmaro.velmaro.metainfo.xml
  share/icons/hicolor/scalable/apps/velmaro.svg
  share/man/man1/velmaro.1.gz share/man/man1/velmaro-cli.1.gz
  share/bash-completion/completions/velmaro-cli
  share/doc/velmaro/copyright share/doc/velmaro/changelog.gz
)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/velmaro.png"); done
for file in "${expected[@]}"; do
  [[ -f $prefix/$file ]] || fail "$file is missing"
done
for program in velmaro velmaro-cli; do
  [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$prefix/bin/$program" --version 2>&1) ||
    fail "$program --version failed: $version"
  [[ $version == "$program "[0-9]* ]] || fail "$program --version printed '$version'"
  # Then the libraries built in, each with its version, and the licence; only the command line writes TIFF.
  libraries=(libjpeg-turbo libpng CaDiCaL Qt)
  [[ $program == velmaro-cli ]] && libraries+=(libtiff)
  for library in "${libraries[@]}"; do
    grep -qE "^$library [0-9]" <<<"$version" || fail "$program --version names no $library version: $version"
  done
  [[ $(tail -1 <<<"$version") == 'Licence: MIT '* ]] || fail "$program --version ends with no licence line"
  # Neither loads libtiff to start (the window never writes TIFF, the command line loads it to write
  # one), nor the command line libpng.
  unwanted=libtiff
  [[ $program == velmaro-cli ]] && unwanted='libtiff|libpng'
  loaded=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= LD_DEBUG=files "$prefix/bin/$program" --version 2>&1)
  ! grep -qE "file=[^ ]*($unwanted)" <<<"$loaded" || fail "$program loads $(grep -oE "($unwanted)[^ ]*" <<<"$loaded" | head -1) to start"
done

# The installed command line finds its picture readers beside itself.
png=$(dirname "$0")/../../fuzz/corpus/fuzz_images/seed.png
out=$("$prefix/bin/velmaro-cli" matrix "$png" 2>&1) || fail "the installed velmaro-cli cannot read a PNG: $out"
[[ $out == *$'\r'* ]] || fail "the installed velmaro-cli made no matrix of a PNG: $out"
# ... and its sheet renderer.
printf '10\r\n01\r\n' >"$scratch/m.txt"
out=$("$prefix/bin/velmaro-cli" sheet "$scratch/m.txt" -o "$scratch/m.pdf" 2>&1) ||
  fail "the installed velmaro-cli cannot draw a sheet: $out"
[[ $(head -c 5 "$scratch/m.pdf" 2>/dev/null) == %PDF- ]] || fail "the installed velmaro-cli wrote no PDF sheet"

# The modules the programs load on first use (the window's printing among them) find their libraries.
for module in "$prefix"/lib/velmaro/*.so; do
  missing=$(ldd "$module" 2>&1 | grep 'not found') && fail "$(basename "$module") lacks a library: $missing"
done

desktop=$share/applications/org.velmaro.velmaro.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate: $out"
for line in 'Exec=velmaro %F' 'MimeType=image/bmp;image/jpeg;' 'Categories=Graphics;2DGraphics;' 'Icon=velmaro'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry lacks '$line'"
done
for key in Name Comment; do
  grep -q "^$key=" "$desktop" && grep -q "^$key\[ru\]=" "$desktop" || fail "the desktop entry lacks $key or $key[ru]"
done

metainfo=$share/metainfo/org.velmaro.velmaro.metainfo.xml
out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
[[ $(grep -v '^$' <<<"$out") == *'Validation was successful.' ]] || fail "appstreamcli validate --pedantic: $out"
# The fields software centres show; the launchable names the desktop entry installed beside it.
field() { xmllint --xpath "string($1)" "$metainfo" 2>/dev/null; }
id=$(field /component/id)
[[ $(field /component/project_license) == MIT ]] || fail "the metainfo's project_license is not MIT"
[[ $(field '/component/launchable[@type="desktop-id"]') == "$id.desktop" ]] ||
  fail "the metainfo's desktop id is not $id.desktop"
[[ -f $share/applications/$id.desktop ]] || fail "no desktop entry $id.desktop"
[[ $(field '/component/url[@type="homepage"]') == https://* ]] || fail "the metainfo has no homepage"
[[ -n $(field /component/developer_name) ]] || fail "the metainfo names no developer"
[[ $(field 'count(/component/screenshots/screenshot/image)') == 3 ]] || fail "the metainfo lacks the screenshots"
for png in main-window puzzle-window sheet; do
  grep -q "docs/$png.png</image>" "$metainfo" || fail "the metainfo lacks the screenshot $png.png"
done

# The licence: Expat for the project, a stanza for each work linked into the programs.
copyright=$share/doc/velmaro/copyright
head -1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
stanza() { awk -v RS= -v want="$1" 'index($0, want) {print; exit}' "$copyright"; }
[[ $(stanza $'Files: *\n') == *$'\nLicense: Expat'* ]] || fail "the copyright file does not give Expat for Files: *"
[[ $(stanza CaDiCaL) == *$'\nLicense: Expat'* ]] || fail "the copyright file has no CaDiCaL stanza under Expat"
[[ $(stanza CLI11) == *$'\nLicense: BSD-3-clause'* ]] || fail "the copyright file has no CLI11 stanza under BSD-3-clause"
for license in Expat BSD-3-clause IJG CC-BY-3.0 CC-BY-SA-4.0; do
  grep -qxF "License: $license" "$copyright" || fail "the copyright file lacks the text of $license"
done

for size in "${sizes[@]}"; do
  info=$(file -b "$share/icons/hicolor/${size}x${size}/apps/velmaro.png")
  [[ $info == "PNG image data, $size x $size,"* ]] || fail "the ${size} px icon is '$info'"
done
out=$(xmllint --noout "$share/icons/hicolor/scalable/apps/velmaro.svg" 2>&1) || fail "the SVG icon: $out"
grep -q '<svg' "$share/icons/hicolor/scalable/apps/velmaro.svg" || fail "the scalable icon is no SVG"

for page in velmaro velmaro-cli; do
  gz=$share/man/man1/$page.1.gz
  gzip -t "$gz" || fail "$page.1.gz is not gzip data"
  if text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$gz" 2>"$scratch/man.err"); then
    [[ ! -s $scratch/man.err ]] || fail "man -l $page.1.gz warns: $(cat "$scratch/man.err")"
    grep -q '^NAME' <<<"$text" || fail "man -l $page.1.gz shows no NAME section"
    grep -q "^       $page - " <<<"$text" || fail "man -l $page.1.gz does not name $page"
  else
    fail "man -l $page.1.gz failed"
  fi
done
# The manual page keeps up with the program: every subcommand and option of its help is there.
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$share/man/man1/velmaro-cli.1.gz" 2>/dev/null)
grep -q '^       130' <<<"$manual" || fail "velmaro-cli(1) does not list exit status 130"
help=$("$prefix/bin/velmaro-cli" --help)
for word in $(awk '/^Commands:/ {on = 1; next} on && /^$/ {exit} on && /^  [a-z]/ {print $1}' <<<"$help") \
  $(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u); do
  grep -qF -- "$word" <<<"$manual" || fail "velmaro-cli(1) does not mention $word"
done

# The completion, as bash calls it (the function's compgen answers in COMPREPLY), over the installed
# program.
completions=$(PATH=$prefix/bin:$PATH bash -c '
  source "$1"
  ask() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _velmaro_cli; echo "${COMPREPLY[*]}"; }
  ask velmaro-cli ch
  ask velmaro-cli check puzzle.txt --gi
  ask velmaro-cli clues puzzle.txt --format ""
  ask velmaro-cli -q matrix --thr
  ask velmaro-cli sheet m.txt --format ""
  ask velmaro-cli bw a.bmp --format ""
  ask velmaro-cli sheet m.txt --page ""
  ask velmaro-cli resize a.bmp --width ""
  ask velmaro-cli --ver
  ask velmaro-cli --qu
' _ "$share/bash-completion/completions/velmaro-cli")
# Each option offers what it takes: the clues' formats, the sheet's (not the pictures'), the pages; the
# options before a command complete too; a number gets no words.
answers=$'check\n--givens\ntext non xml g sgt pbm\n--threshold\npdf svg png\nbmp jpeg png pbm tiff'
answers+=$'\na4 letter legal tabloid a3 a2 a1 a0\n\n--version\n--quiet'
[[ $completions == "$answers" ]] || fail "the completion answered: $completions"

((failures == 0)) || exit 1
echo "install tree: all checks passed"
