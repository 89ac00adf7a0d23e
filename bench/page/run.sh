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
exec "$top/bench/page/in-window.sh" "$top/bench/page/page_bench.mjs" "$@"
