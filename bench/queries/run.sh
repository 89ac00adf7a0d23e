#!/usr/bin/env bash
# Query benchmark: builds the release driver, makes (or reuses) a folder of
# about 1,000,000 nodes and times get_chunk, get_children and search_tree on
# its scanned tree through build/vantorel-driver. Not run in CI.
# Usage: bench/queries/run.sh [tree folder]   (default /tmp/vt-bench-queries)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tree="${1:-/tmp/vt-bench-queries}"
"$top/scripts/build.sh" release
python3 "$top/bench/queries/make_tree.py" "$tree"
python3 "$top/bench/queries/time_queries.py" "$top/build/vantorel-driver" "$tree"
