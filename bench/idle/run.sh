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
source "$top/bench/window.sh"
window_bench_options "${TMPDIR:-/tmp}/vt-bench-idle" "$@"
"$top/bench/tree.sh" "$dir" "$dir/root" 10000 100
run_in_window "$top/bench/idle/idle_bench.mjs" "$dir/root"
