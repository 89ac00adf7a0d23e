#!/usr/bin/env bash
# Browser data listing through the headless driver, beside `du -sb` of the
# same folders: a fake home whose Chrome caches hold 50,000 files (fixed-seed
# sizes, nested folders), warm cache.
# Usage: bench/browser/run.sh [FILES] [--runs N] [--dir PATH]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
files=50000
runs=10
dir=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    *) files="$1"; shift ;;
  esac
done
dir="${dir:-${TMPDIR:-/tmp}/vt-bench-browser-$files}"
[[ -x "$top/build/vantorel-driver" ]] || "$top/scripts/build.sh" release
driver="$top/build/vantorel-driver"
if [[ ! -f "$dir/expected" ]]; then
  rm -rf "$dir"
  mkdir -p "$dir/config" "$dir/cache"
  python3 "$top/bench/browser/make_home.py" "$dir" "$files" > "$dir/expected.tmp"
  mv "$dir/expected.tmp" "$dir/expected"
fi
echo '{"id":1,"cmd":"list_browser_data","args":{}}' > "$dir/request"
run_env="HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache PATH=/nonexistent"
folders="$dir/config/google-chrome $dir/cache/google-chrome"

# Totals check before any time is believed: the listing's total equals the
# generated files' bytes and what find counts.
listed=$(env $run_env "$driver" < "$dir/request" |
  python3 -c 'import json,sys; d=json.loads(sys.stdin.readline())["reply"]["data"]; print(sum(r["total_size"] for r in d))')
found=$(find $folders -type f -printf '%s\n' | awk '{s+=$1} END {printf "%.0f\n", s}')
expected=$(cat "$dir/expected")
echo "totals: list_browser_data $listed, generated $expected, find $found (du -sb also counts folders)"
[[ "$listed" == "$expected" && "$found" == "$expected" ]] || { echo "totals differ" >&2; exit 1; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

hyperfine --warmup 2 --runs "$runs" -N \
  -n list_browser_data "sh -c 'env $run_env $driver < $dir/request >/dev/null'" \
  -n "du -sb" "du -sb $folders" 2>&1 | sed 's/^/  /'
