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
exec "$top/bench/page/in-window.sh" "$top/bench/galaxy/galaxy_bench.mjs" "$@"
