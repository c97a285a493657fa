#!/usr/bin/env bash
# The layer check must fail on the faults it is there for: a Qt header in the
# engine or the document, and an include of a layer above. Each case is a
# small tree of its own.
set -euo pipefail
check=$(dirname "$0")/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expect() {  # expect pass|fail description
  local want=$1 what=$2 got=pass
  bash "$check" "$work/tree" >/dev/null || got=fail
  [ "$got" = "$want" ] || { echo "layer check: expected $want for $what, got $got"; exit 1; }
  rm -rf "$work/tree"
}
tree() { mkdir -p "$work/tree/$(dirname "$1")"; printf '%s\n' "$2" >"$work/tree/$1"; }

tree engine/a.cpp '#include "raster/dib.h"'; tree document/b.h '#include "engine/a.h"'
expect pass "includes pointing down"
tree engine/a.cpp '#include <QString>'
expect fail "Qt in the engine"
tree document/b.h '#include <QtCore/QObject>'
expect fail "Qt in the document"
tree engine/a.cpp '#include "document/session.h"'
expect fail "the engine including the document"
tree document/b.cpp '#include "app/main_window.h"'
expect fail "the document including a window"
tree cli/c.cpp '#include "widgets/dialogs.h"'
expect fail "the batch tool including a window"
tree wizard/w.cpp '#include "app/main_window.h"'
expect fail "the wizard including the main window"
echo "the layer check catches every case"
