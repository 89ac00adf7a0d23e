#!/usr/bin/env bash
# Scan benchmark: our three back ends against gdu, ncdu and du on one
# generated tree, warm cache, each also as a ratio to the floor (reading
# every directory and every entry's metadata and keeping nothing,
# vt-bench-floor). Not part of the tests.
#   bench/scan/run.sh [FILES [DIRS]] [--runs N] [--dir PATH] [--ours-only]
# Defaults: 1,000,000 files in 100,000 folders, 5 timed runs, the tree under
# ${TMPDIR:-/tmp}. A small run: bench/scan/run.sh 20000 2000 --runs 3
# --ours-only: our back ends against the floor alone; installs nothing and
# needs no other tool (without hyperfine, a plain timed loop).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$top/bench/timing.sh"

files=1000000 dirs=100000 runs=5 tree="" ours_only=0
positional=()
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --dir) tree="$2"; shift 2 ;;
    --ours-only) ours_only=1; shift ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} > 0)) && files="${positional[0]}"
((${#positional[@]} > 1)) && dirs="${positional[1]}"
tree="${tree:-${TMPDIR:-/tmp}/vt-bench-tree-$files-$dirs}"

((ours_only)) || "$top/scripts/setup.sh" --bench
"$top/scripts/build.sh" release >/dev/null
bench_bin="$top/build/vt-scan-bench"
floor_bin="$top/build/vt-bench-floor"
root="$tree/root"

# The tree is made once per size and reused; its expected totals sit beside it.
"$top/bench/tree.sh" "$tree" "$root" "$files" "$dirs"
field() { sed -n "s/.*\b$1=\([0-9a-z_]*\).*/\1/p" <<<"$2"; }
expected="$(cat "$tree/expected")"
want_files="$(field files "$expected")"
want_dirs=$(( $(field dirs "$expected") + 1 ))   # our trees count the root
want_bytes="$(field bytes "$expected")"

# --- totals: every tool must see the same tree --------------------------------
fail=0
check() {  # name got want
  if [[ "$2" == "$3" ]]; then echo "  ok    $1: $2"; else echo "  WRONG $1: $2 (want $3)"; fail=1; fi
}
echo "bench: checking totals (apparent size)"
declare -A ours
for backend in native parallel sequential; do
  line="$("$bench_bin" "$backend" "$root" --unlimited)"
  ours[$backend]="$line"
  check "$backend files/dirs/bytes" \
    "$(field files "$line")/$(field dirs "$line")/$(field bytes "$line")" "$want_files/$want_dirs/$want_bytes"
done
line="$("$floor_bin" "$root")"
check "floor files/dirs/bytes" \
  "$(field files "$line")/$(field dirs "$line")/$(field bytes "$line")" "$want_files/$want_dirs/$want_bytes"
if ((!ours_only)); then
  # The other tools add each folder's own size to the apparent total.
  dir_bytes="$(find "$root" -type d -printf '%s\n' | awk '{s+=$1} END {printf "%.0f\n", s}')"
  with_dirs=$((want_bytes + dir_bytes))
  check "du -sb" "$(du -sb "$root" | cut -f1)" "$with_dirs"
  check "gdu -a" "$(gdu -n -p -s -a --no-prefix "$root" | awk '{print $1}')" "$with_dirs"
  ncdu_json="$(mktemp)"
  ncdu -0 -o "$ncdu_json" "$root"
  check "ncdu asize" "$(grep -o '"asize":[0-9]*' "$ncdu_json" | awk -F: '{s+=$2} END {printf "%.0f\n", s}')" "$with_dirs"
  rm -f "$ncdu_json"
fi
((fail == 0)) || { echo "bench: totals disagree" >&2; exit 1; }

# --- wall time, warm cache ---------------------------------------------------
names=(floor native parallel sequential)
cmds=(
  "$floor_bin $root"
  "$bench_bin native $root"
  "$bench_bin parallel $root"
  "$bench_bin sequential $root --unlimited"
)
if ((!ours_only)); then
  names+=(gdu ncdu du)
  cmds+=("gdu --non-interactive --no-progress $root" "ncdu -0 -o /dev/null $root" "du -s $root")
fi
csv="$(mktemp)"

pairs=()
for i in "${!names[@]}"; do pairs+=("${names[$i]}" "${cmds[$i]}"); done
time_commands "$csv" "$runs" "${pairs[@]}"

# --- peak resident memory ----------------------------------------------------
peak_kb() {
  [[ -x /usr/bin/time ]] || { echo 0; return; }
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
empty="$(mktemp -d)"
base_kb="$(peak_kb "$bench_bin" native "$empty")"
rmdir "$empty"
declare -A rss
for i in "${!names[@]}"; do
  read -r -a argv <<<"${cmds[$i]}"
  rss[${names[$i]}]="$(peak_kb "${argv[@]}")"
done

# --- table ---------------------------------------------------------------------
gdu_mean="$(awk -F, '$1=="gdu" {print $2}' "$csv")"
floor_mean="$(awk -F, '$1=="floor" {print $2}' "$csv")"
floor_cpu="$(awk -F, '$1=="floor" {print $5 + $6}' "$csv")"
nodes="$(field nodes "${ours[native]}")"
echo
echo "Scan of $want_files files in $((want_dirs - 1)) folders; $(nproc) cores usable; warm cache; $runs runs"
# CPU = user + system seconds per run: steadier than wall time on a shared machine.
printf '| %-10s | %10s | %8s | %11s | %12s | %8s | %11s | %13s |\n' tool "mean (s)" "± (s)" "time / gdu" \
  "time / floor" "CPU (s)" "CPU / floor" "peak RSS (MiB)"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' ------------ ------------ ---------- ------------- -------------- \
  ---------- ------------- ---------------
while IFS=, read -r name mean stddev _median user system _; do
  [[ "$name" == command ]] && continue
  # With --ours-only there is no gdu row to divide by.
  printf '| %-10s | %10.3f | %8.3f | %11s | %12.2f | %8.2f | %11.2f | %13.1f |\n' "$name" "$mean" "$stddev" \
    "$(awk -v a="$mean" -v b="$gdu_mean" 'BEGIN {if (b == "") print "-"; else printf "%.2f", a / b}')" \
    "$(awk -v a="$mean" -v b="$floor_mean" 'BEGIN {print a / b}')" \
    "$(awk -v u="$user" -v s="$system" 'BEGIN {print u + s}')" \
    "$(awk -v u="$user" -v s="$system" -v f="$floor_cpu" 'BEGIN {print (u + s) / f}')" \
    "$(awk -v k="${rss[$name]}" 'BEGIN {print k / 1024}')"
done <"$csv"
rm -f "$csv"
echo
echo "native: $nodes nodes; peak RSS grows by $(awk -v a="${rss[native]}" -v b="$base_kb" -v n="$nodes" \
  'BEGIN {printf "%.1f", (a - b) * 1024 / n}') bytes per node over an empty scan (${base_kb} KiB)"
