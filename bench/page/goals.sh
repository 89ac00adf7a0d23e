#!/usr/bin/env bash
# Page goals: click to first rows for a folder of 10,000 files, and opening a
# folder of 500,000 files in the tree (time to rows, longest frame gap).
# Not part of the tests.
#   bench/page/goals.sh [--dir PATH] [--no-build]
# The folders are made once under ${TMPDIR:-/tmp}/vt-bench-goals and reused.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$top/bench/window.sh"
window_bench_options "${TMPDIR:-/tmp}/vt-bench-goals" "$@"
"$top/bench/tree.sh" "$dir/ten" "$dir/ten/root" 10000 1
"$top/bench/tree.sh" "$dir/huge" "$dir/huge/root/big" 500000 1
run_in_window "$top/bench/page/goals_bench.mjs" "$dir/ten/root" "$dir/huge/root"
