#!/usr/bin/env bash
# Galaxy view benchmark: scans the page benchmark's generated tree of
# 1,000,000 nodes in the real window, then measures in the page the time from
# the mode click to the galaxy's first drawn frame (first opening, with the
# scripts' load, and a second one) and the script time per frame while the
# camera is orbited by synthetic drags, with and without a folder burst
# open. Not part of the tests.
#   bench/galaxy/run.sh [--dir PATH]
# The tree is made once under ${TMPDIR:-/tmp}/vt-bench-page-tree (shared with
# bench/page) and reused.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tree="${TMPDIR:-/tmp}/vt-bench-page-tree"
[[ "${1:-}" == "--dir" ]] && tree="$2"

"$top/scripts/build.sh" release >/dev/null
[[ -d "$top/node_modules" ]] || (cd "$top" && npm ci)
if [[ ! -f "$tree/expected" ]]; then
  echo "bench: generating 900,000 files in 99,999 folders under $tree/root"
  rm -rf "$tree"
  mkdir -p "$tree"
  "$top/build/vt-bench-gen-tree" "$tree/root" 900000 99999 >"$tree/expected.tmp"
  mv "$tree/expected.tmp" "$tree/expected"
fi
echo "bench: nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg); tree $(cat "$tree/expected")"
VT_APP_BINARY="$top/build/vantorel" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node "$top/bench/galaxy/galaxy_bench.mjs" "$tree/root"
