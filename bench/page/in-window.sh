#!/usr/bin/env bash
# Runs a page benchmark's driver script in the real window on the generated
# tree of 1,000,000 nodes: builds the release program, installs the npm
# packages when missing, makes the tree once (900,000 files in 99,999
# folders plus the root, under ${TMPDIR:-/tmp}/vt-bench-page-tree, or PATH)
# and runs SCRIPT with the tree's root under a virtual display.
#   bench/page/in-window.sh SCRIPT [--dir PATH]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
script="$1"
shift
tree="${TMPDIR:-/tmp}/vt-bench-page-tree"
[[ "${1:-}" == "--dir" ]] && tree="$2"

"$top/scripts/build.sh" release >/dev/null
[[ -d "$top/node_modules" ]] || (cd "$top" && npm ci)
"$top/bench/tree.sh" "$tree" "$tree/root" 900000 99999
echo "bench: nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg); tree $(cat "$tree/expected")"
VT_APP_BINARY="$top/build/vantorel" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node "$script" "$tree/root"
