#!/usr/bin/env bash
# Page benchmark: scans a generated tree of 1,000,000 nodes in the real
# window and measures, in the page, the time from the scan's end
# ("scan-complete") to the tree's first rows on screen, and the frame times
# while the tree is scrolled to its end. Not part of the tests.
#   bench/page/run.sh [--dir PATH]
# The tree (900,000 files in 99,999 folders plus the root) is made once under
# ${TMPDIR:-/tmp}/vt-bench-page-tree and reused.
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
echo "bench: nproc $(nproc); tree $(cat "$tree/expected")"
VT_APP_BINARY="$top/build/vantorel" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node "$top/bench/page/page_bench.mjs" "$tree/root"
