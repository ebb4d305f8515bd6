#!/usr/bin/env bash
# The repair against the plain greedy loop on photo grids of 30 x 30 to 80 x 80 and on line drawings, in
# one run, on all cores and on one; the line drawings also with the givens each needs; then the map's time.
#   bench/repair.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
cmake --build "$build" --target bench_repair velmaro-cli >/dev/null
out=bench/out/repair
mkdir -p "$out"
bench/photos.sh
cli=$build/cli/velmaro-cli
# Eight 1000 x 1000 crops of the benchmark photo, each reduced to six sizes as the program reduces.
i=0
for at in 0+0 1000+0 2000+500 3000+2000 500+1500 1500+1000 2500+2000 0+2000; do
  i=$((i + 1))
  [[ -f $out/crop$i.bmp ]] || /usr/bin/convert bench/out/photo-4000x3000.bmp -crop "1000x1000+$at" +repage \
    -type TrueColor "BMP3:$out/crop$i.bmp"
  for n in 30 40 50 60 70 80; do
    [[ -f $out/photo-$i-$n.bmp ]] || "$cli" resize "$out/crop$i.bmp" --width $n -o "$out/photo-$i-$n.bmp" -q
  done
done
# Line drawings: strokes one cell wide on white.
draw() {  # name size primitives...
  local name=$1 size=$2
  shift 2
  [[ -f $out/$name.bmp ]] || /usr/bin/convert -size "$size" xc:white -fill none -stroke black -strokewidth 1 \
    +antialias "$@" -type TrueColor "BMP3:$out/$name.bmp"
}
draw line-circles 50x50 -draw "circle 25,25 25,5" -draw "circle 18,20 18,14" -draw "circle 32,20 32,14"
draw line-house 50x50 -draw "polyline 5,45 5,20 25,5 45,20 45,45 5,45" -draw "rectangle 20,30 30,45"
draw line-star 60x60 -draw "polyline 30,3 37,22 57,22 41,34 47,54 30,42 13,54 19,34 3,22 23,22 30,3"
draw line-waves 60x60 -draw "bezier 0,15 20,0 40,30 60,15" -draw "bezier 0,35 20,20 40,50 60,35" \
  -draw "line 10,50 50,50"
draw line-face 80x80 -draw "ellipse 40,40 30,35 0,360" -draw "circle 28,30 28,25" -draw "circle 52,30 52,25" \
  -draw "arc 25,45 55,65 20,160" -draw "line 40,35 40,50"
photos=("$out"/photo-*.bmp)
lines=("$out"/line-*.bmp)
echo "== photos, all cores"
"$build/bench/bench_repair" "${photos[@]}"
echo "== photos, one core"
taskset -c 0 "$build/bench/bench_repair" --threads 1 "${photos[@]}"
echo "== line drawings, all cores, with the givens each needs instead"
"$build/bench/bench_repair" --givens "${lines[@]}"
echo "== the map, all cores"
"$build/bench/bench_repair" --map "$out"/photo-*-50.bmp "$out"/photo-*-80.bmp
