#!/usr/bin/env bash
# The top-level folders form layers: a file may include files of its own
# folder and of the layers below it, never of one above. The core (raster,
# imageio, engine, document) and the batch tool include no Qt header, so they
# build and test without a display. Prints every offending include and fails.
#   check_layers.sh [source root]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"
declare -A allowed=(
  [raster]="raster"
  [imageio]="raster imageio"
  [engine]="raster imageio engine"
  [document]="raster imageio engine document"
  [cli]="raster imageio engine document cli"
  [widgets]="raster imageio engine document widgets"
  [wizard]="raster imageio engine document widgets wizard"
  [app]="raster imageio engine document widgets wizard app"
)
qt_free=(raster imageio engine document cli)
status=0
for from in "${!allowed[@]}"; do
  [ -d "$from" ] || continue
  while IFS=: read -r file line to; do
    if ! grep -qw -- "$to" <<<"${allowed[$from]}"; then
      echo "$file:$line: $from includes $to, a layer above it"
      status=1
    fi
  done < <(grep -rnoE '^\s*#\s*include\s*"[a-z_]+/' "$from" --include='*.cpp' --include='*.h' |
    sed -E 's/^([^:]+):([0-9]+):.*"([a-z_]+)\/$/\1:\2:\3/')
done
for d in "${qt_free[@]}"; do
  [ -d "$d" ] || continue
  if hits=$(grep -rnE '^\s*#\s*include\s*<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>' "$d" --include='*.cpp' --include='*.h'); then
    sed 's/$/  (Qt in a layer that must build without it)/' <<<"$hits"
    status=1
  fi
done
[ $status -eq 0 ] && echo "every include points down its layers; the core includes no Qt"
exit $status
