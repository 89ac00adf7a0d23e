#!/usr/bin/env bash
# Export benchmark: scans the generated tree of 1,000,000 nodes of the page
# benchmark in the real window, then exports it from the Export dialog as
# CSV, JSON and HTML and measures the time from the click on "exp-ok" to the
# file under its final name in Downloads, the longest gap between display
# frames meanwhile, and the web process's peak resident memory. Not part of
# the tests.
#   bench/export/run.sh [--dir PATH]
# The tree (900,000 files in 99,999 folders plus the root) is made once under
# ${TMPDIR:-/tmp}/vt-bench-page-tree and reused (the page benchmark's tree).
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
  node "$top/bench/export/export_bench.mjs" "$tree/root"
