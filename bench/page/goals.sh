#!/usr/bin/env bash
# Page goals: click to first rows for a folder of 10,000 files, and opening a
# folder of 500,000 files in the tree (time to rows, longest frame gap).
# Not part of the tests.
#   bench/page/goals.sh [--dir PATH] [--no-build]
# The folders are made once under ${TMPDIR:-/tmp}/vt-bench-goals and reused.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
dir="${TMPDIR:-/tmp}/vt-bench-goals"
build=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: $0 [--dir PATH] [--no-build]" >&2; exit 2 ;;
  esac
done
[[ $build == 1 ]] && "$top/scripts/build.sh" release >/dev/null
[[ -d "$top/node_modules" ]] || (cd "$top" && npm ci)
"$top/bench/tree.sh" "$dir/ten" "$dir/ten/root" 10000 1
"$top/bench/tree.sh" "$dir/huge" "$dir/huge/root/big" 500000 1
echo "bench: nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg)"
VT_APP_BINARY="$top/build/vantorel" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node "$top/bench/page/goals_bench.mjs" "$dir/ten/root" "$dir/huge/root"
