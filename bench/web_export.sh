#!/usr/bin/env bash
# The web page of a poster against the streamed TIFF of the same project:
# wall time (the faster of two runs) and peak resident memory of each, and
# their ratio.
# Usage: bench/web_export.sh [build folder] [cells a side] [cell pixels]
# (defaults: build, 640, 64 = 40960 x 40960; pass 320 for a quicker run).
set -euo pipefail
build=${1:-build}
side=${2:-640}
cell=${3:-64}
work=$(mktemp -d "${TMPDIR:-/tmp}/tesserix-web-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cli=$build/tesserix-cli
export XDG_CACHE_HOME=$work/cache
# the project, its first page warming the file cache for both runs
"$cli" make --source "$build/sample-source.jpg" --images "$build/images" --rows "$side" --cols "$side" \
  --cell-width "$cell" --cell-height "$cell" --seed 1 --project "$work/p.tsx" --web "$work/first" --quiet
rm -rf "$work/first"
measure() {  # prints seconds, peak kilobytes and processor seconds
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$cli" render --project "$work/p.tsx" --quiet "$@" >/dev/null
  cat "$work/time"
}
# each twice, in turns, the faster run counting: on a shared machine one
# run alone says as much about the neighbours as about the tool; the
# processor seconds (user and system, of the faster run) say it without them
tiff_s=; tiff_kb=0; tiff_cpu=; web_s=; web_kb=0; web_cpu=
for turn in 1 2; do
  read -r s kb u k < <(measure --out "$work/poster.tif")
  rm -f "$work/poster.tif"
  if [ -z "$tiff_s" ] || awk -v a="$s" -v b="$tiff_s" 'BEGIN { exit !(a < b) }'; then
    tiff_s=$s; tiff_cpu=$(awk -v u="$u" -v k="$k" 'BEGIN { print u + k }')
  fi
  tiff_kb=$((kb > tiff_kb ? kb : tiff_kb))
  rm -rf "$work/page"
  read -r s kb u k < <(measure --web "$work/page")
  if [ -z "$web_s" ] || awk -v a="$s" -v b="$web_s" 'BEGIN { exit !(a < b) }'; then
    web_s=$s; web_cpu=$(awk -v u="$u" -v k="$k" 'BEGIN { print u + k }')
  fi
  web_kb=$((kb > web_kb ? kb : web_kb))
done
tiles=$(find "$work/page/mosaic_files" -name '*.jpg' | wc -l)
px=$((side * cell))
echo "mosaic ${px} x ${px}: TIFF ${tiff_s} s (${tiff_cpu} s of processor), ${tiff_kb} KB peak;" \
  "web page ${web_s} s (${web_cpu} s of processor), ${web_kb} KB peak, ${tiles} tiles"
awk -v w="$web_s" -v t="$tiff_s" -v m="$web_kb" 'BEGIN { printf "time ratio %.2f (goal <= 1.5), web peak %.0f MB (goal <= 512)\n", w / t, m / 1024 }'
