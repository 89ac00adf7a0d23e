#!/usr/bin/env bash
# Makes a benchmark's generated tree once: FILES files in DIRS folders at
# ROOT, with its expected totals in TREE/expected; a tree already made (its
# expected file there) is reused as it is.
#   bench/tree.sh TREE ROOT FILES DIRS
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$1" root="$2" files="$3" dirs="$4"
[[ -f "$tree/expected" ]] && exit 0
echo "bench: generating $files files in $dirs folders under $root"
rm -rf "$tree"
mkdir -p "$tree" "$(dirname "$root")"
"$top/build/vt-bench-gen-tree" "$root" "$files" "$dirs" >"$tree/expected.tmp"
mv "$tree/expected.tmp" "$tree/expected"
