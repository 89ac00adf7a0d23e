#!/usr/bin/env bash
# Folder statistics benchmark: get_dir_stats of each top folder d1..d10 of
# the scan benchmark's tree (one driver run per call), against du -s of the
# same folders, warm cache (hyperfine where installed, else bench/timing.sh's
# plain loop; it needs nothing else). Not part of the tests.
#   bench/dirstats/run.sh [FILES [DIRS]] [--runs N]
# Defaults: the 1,000,000-file tree in 100,000 folders of bench/scan, 5 runs.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$top/bench/timing.sh"

files=1000000 dirs=100000 runs=5
positional=()
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} > 0)) && files="${positional[0]}"
((${#positional[@]} > 1)) && dirs="${positional[1]}"
tree="${TMPDIR:-/tmp}/vt-bench-tree-$files-$dirs"

"$top/scripts/build.sh" release >/dev/null
driver="$top/build/vantorel-driver"
root="$tree/root"
"$top/bench/tree.sh" "$tree" "$root" "$files" "$dirs"
field() { sed -n "s/.*\b$1=\([0-9a-z_]*\).*/\1/p" <<<"$2"; }
expected="$(cat "$tree/expected")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
tops=(d1 d2 d3 d4 d5 d6 d7 d8 d9 d10)
for d in "${tops[@]}"; do
  printf '{"id":1,"cmd":"get_dir_stats","args":{"path":"%s"}}\n' "$root/$d" >"$work/$d.jsonl"
done

# --- totals: the ten folders hold every file and every folder but themselves ---
echo "bench: checking totals"
sum_files=0 sum_dirs=0 sum_bytes=0 entries=0
for d in "${tops[@]}"; do
  line="$("$driver" <"$work/$d.jsonl")"
  [[ "$line" == *'"truncated":false'* ]] || { echo "bench: $d was truncated: $line" >&2; exit 1; }
  f=$(sed -E 's/.*"files":([0-9]+).*/\1/' <<<"$line")
  s=$(sed -E 's/.*"dirs":([0-9]+).*/\1/' <<<"$line")
  b=$(sed -E 's/.*"total_bytes":([0-9]+).*/\1/' <<<"$line")
  sum_files=$((sum_files + f)) sum_dirs=$((sum_dirs + s)) sum_bytes=$((sum_bytes + b))
done
want_dirs=$(( $(field dirs "$expected") - ${#tops[@]} ))
fail=0
check() { if [[ "$2" == "$3" ]]; then echo "  ok    $1: $2"; else echo "  WRONG $1: $2 (want $3)"; fail=1; fi; }
check files "$sum_files" "$(field files "$expected")"
check dirs "$sum_dirs" "$want_dirs"
check bytes "$sum_bytes" "$(field bytes "$expected")"
whole="$(printf '{"id":1,"cmd":"get_dir_stats","args":{"path":"%s"}}\n' "$root" | "$driver")"
# The whole tree is cut short past the command's 500,000 entries.
entries_all=$(( $(field files "$expected") + $(field dirs "$expected") ))
want_cut=false
((entries_all > 500000)) && want_cut=true
check "whole tree truncated" "$(grep -o '"truncated":[a-z]*' <<<"$whole")" "\"truncated\":$want_cut"
((fail == 0)) || { echo "bench: totals disagree" >&2; exit 1; }

# --- wall time, warm cache: the ten calls summed -------------------------------
ours="for d in ${tops[*]}; do '$driver' <'$work/'\$d.jsonl >/dev/null; done"
theirs="for d in ${tops[*]}; do du -s '$root/'\$d >/dev/null; done"
csv="$work/times.csv"
time_commands "$csv" "$runs" get_dir_stats "$ours" "du -s" "$theirs"
du_mean="$(awk -F, '$1=="du -s" {print $2}' "$csv")"
echo
echo "get_dir_stats of d1..d10 ($files files in $dirs folders); $(nproc) cores; warm cache; $runs runs"
printf '| %-13s | %14s | %8s | %9s |\n' tool "sum mean (s)" "± (s)" "time / du"
printf '|%s|%s|%s|%s|\n' --------------- ---------------- ---------- -----------
while IFS=, read -r name mean stddev _; do
  [[ "$name" == command ]] && continue
  printf '| %-13s | %14.3f | %8.3f | %9.2f |\n' "$name" "$mean" "$stddev" \
    "$(awk -v a="$mean" -v b="$du_mean" 'BEGIN {print a / b}')"
done <"$csv"
