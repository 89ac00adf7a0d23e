#!/usr/bin/env bash
# Idle benchmark: the real window after a scan, with the pointer or the focus
# resting on Scan (and on a tree row and the diagram), and the processor time
# its processes take meanwhile, read from /proc. Not part of the tests.
#   bench/idle/run.sh [--dir PATH] [--no-build]
# The folder scanned (10,000 files in 100 folders) is made once under
# ${TMPDIR:-/tmp}/vt-bench-idle and reused. VT_BENCH_IDLE_S sets the seconds
# measured per case (10).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
dir="${TMPDIR:-/tmp}/vt-bench-idle"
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
"$top/bench/tree.sh" "$dir" "$dir/root" 10000 100
echo "bench: nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg)"
VT_APP_BINARY="$top/build/vantorel" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node "$top/bench/idle/idle_bench.mjs" "$dir/root"
