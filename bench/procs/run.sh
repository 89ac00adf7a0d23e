#!/usr/bin/env bash
# Process list timings with 2,000 extra sleeping processes:
#   1. build/vt-proc-bench (one process-table read, rows, sort, cut, JSON:
#      list_processes' work without its 150 ms pause between two readings)
#      beside `ps -eo pid,comm,rss`;
#   2. list_processes through the headless driver (start-up, two readings
#      150 ms apart, reply).
# The sleepers are this script's own children and exactly those are ended
# on exit, failure included.
# Usage: bench/procs/run.sh [--runs N] [--sleepers N]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs=20
sleepers=2000
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --sleepers) sleepers="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--sleepers N]" >&2; exit 2 ;;
  esac
done
[[ -x "$top/build/vt-proc-bench" && -x "$top/build/vantorel-driver" ]] || "$top/scripts/build.sh" release
work="$(mktemp -d)"
pids=()
cleanup() {
  if ((${#pids[@]})); then kill "${pids[@]}" 2>/dev/null || true; wait "${pids[@]}" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < sleepers; i++)); do
  sleep 3600 &
  pids+=("$!")
done

# Totals check before any time is believed: both see the same table.
ours=$("$top/build/vt-proc-bench" --count)
theirs=$(($(ps -e --no-headers | wc -l) - 1))  # less the ps itself
echo "processes: vt-proc-bench read $ours, ps lists $theirs (with $sleepers sleepers)"
(( ours >= sleepers && theirs >= sleepers )) || { echo "the sleepers are not all seen" >&2; exit 1; }
rows=$("$top/build/vt-proc-bench" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
echo "rows answered: $rows (cut to 150)"

echo '{"id":1,"cmd":"list_processes","args":{}}' > "$work/request"
mkdir -p "$work/config"
hyperfine --warmup 3 --runs "$runs" -N \
  -n vt-proc-bench "$top/build/vt-proc-bench" \
  -n "ps -eo pid,comm,rss" "ps -eo pid,comm,rss"
hyperfine --warmup 2 --runs "$runs" -N \
  -n "list_processes (driver)" "sh -c 'XDG_CONFIG_HOME=$work/config $top/build/vantorel-driver < $work/request >/dev/null'"
