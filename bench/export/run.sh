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
exec "$top/bench/page/in-window.sh" "$top/bench/export/export_bench.mjs" "$@"
