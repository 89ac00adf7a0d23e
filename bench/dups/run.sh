#!/usr/bin/env bash
# Duplicate-finder benchmark: our search (through the headless driver, as
# the page drives it) against jdupes, fdupes and rmlint on one generated
# tree, warm cache. Not part of the tests.
#   bench/dups/run.sh [FILES [DIRS]] [--large] [--runs N] [--dir PATH]
# Defaults: 120,000 files in 6,000 folders (about 3 GiB), 5 timed runs, the
# tree under ${TMPDIR:-/tmp}. A small run: bench/dups/run.sh 12000 600 --runs 3
# --large: the second tree, few files with large members: 20,000 files in
# 1,000 folders (about 2.6 GiB, about 2,000 groups from 8 B to 45 MiB).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$top/bench/dups"

files=120000 dirs=6000 runs=5 tree="" shape=many
positional=()
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --dir) tree="$2"; shift 2 ;;
    --large) shape=large files=20000 dirs=1000; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} > 0)) && files="${positional[0]}"
((${#positional[@]} > 1)) && dirs="${positional[1]}"
name="$files-$dirs"
[[ "$shape" == large ]] && name="large-$name"
tree="${tree:-${TMPDIR:-/tmp}/vt-bench-dups-$name}"
root="$tree/root"

"$top/scripts/setup.sh" --bench
"$top/scripts/build.sh" release >/dev/null
driver="$top/build/vantorel-driver"

if [[ ! -f "$tree/expected.json" ]]; then
  echo "bench: generating $files files in $dirs folders under $root"
  rm -rf "$tree"
  mkdir -p "$root"
  python3 "$here/gen_dups.py" "$root" "$files" "$dirs" "$shape"
fi
out="$tree/out"
mkdir -p "$out"

# Each tool's command line, as hyperfine runs it.
declare -A cmd=(
  [vantorel]="'$here/dup_time.sh' '$driver' '$root'"
  [jdupes]="jdupes -q -r -H -z -A '$root'"
  [fdupes]="fdupes -q -r -H -A '$root'"
  [rmlint]="rmlint -T df,ef -o json:stdout '$root'"
)
order=(vantorel jdupes fdupes rmlint)

# --- groups: every tool must find exactly the expected ones -----------------
echo "bench: checking groups"
python3 "$here/dup_client.py" "$driver" "$root" "$out/vantorel.json"
jdupes -q -r -H -z -A "$root" | python3 "$here/normalize.py" blocks >"$out/jdupes.json"
fdupes -q -r -H -A "$root" | python3 "$here/normalize.py" blocks >"$out/fdupes.json"
(cd "$out" && rmlint -T df,ef -o json:stdout "$root") | python3 "$here/normalize.py" rmlint >"$out/rmlint.json"
fail=0
for tool in "${order[@]}"; do
  if python3 - "$tree/expected.json" "$out/$tool.json" "$tool" <<'PY'
import json, os, sys
want = json.load(open(sys.argv[1])); got = json.load(open(sys.argv[2]))
if sys.argv[3] == "vantorel":
    # Ours leaves out what deleting would not free: empty files, and groups
    # whose members are all hard links of one file.
    def frees(group):
        stats = [os.stat(p) for p in group]
        return stats[0].st_size > 0 and len({(s.st_dev, s.st_ino) for s in stats}) > 1
    want = [g for g in want if frees(g)]
w = {tuple(g) for g in want}; g = {tuple(x) for x in got}
if w == g and len(want) == len(got):
    print(f"  ok    {sys.argv[2]}: {len(got)} groups"); sys.exit(0)
print(f"  WRONG {sys.argv[2]}: {len(got)} groups, {len(g - w)} unexpected, {len(w - g)} missing")
for x in sorted(g - w)[:3]: print("    unexpected:", x[:3])
for x in sorted(w - g)[:3]: print("    missing:", x[:3])
sys.exit(1)
PY
  then :; else fail=1; fi
done
((fail == 0)) || { echo "bench: a tool did not find the expected groups; stopping" >&2; exit 1; }

# --- wall time, warm cache ----------------------------------------------------
hf_args=()
for tool in "${order[@]}"; do hf_args+=(-n "$tool" "${cmd[$tool]}"); done
# rmlint writes its replay scripts into the working folder.
(cd "$out" && hyperfine --warmup 2 --runs "$runs" --export-json "$out/times.json" --output=null "${hf_args[@]}")

# --- peak resident memory -----------------------------------------------------
python3 "$here/dup_client.py" "$driver" "$root" /dev/null --rss "$out/rss-vantorel.txt"
for tool in jdupes fdupes rmlint; do
  (cd "$out" && eval "/usr/bin/time -v -o '$out/rss-$tool.txt' ${cmd[$tool]}" >/dev/null)
done

echo
echo "nproc: $(nproc); tree: $(python3 -c "import json;g=json.load(open('$tree/expected.json'));print(len(g),'groups')")"
python3 - "$out" "${order[@]}" <<'PY'
import json, re, sys
out, tools = sys.argv[1], sys.argv[2:]
times = {r["command"]: r for r in json.load(open(f"{out}/times.json"))["results"]}
def rss(tool):
    text = open(f"{out}/rss-{tool}.txt").read()
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024
base = times["jdupes"]["mean"]
print("| tool     |   mean (s) |    ± (s) | time / jdupes | peak RSS (MiB) |")
print("|----------|------------|----------|---------------|----------------|")
for t in tools:
    r = times[t]
    print(f"| {t:<8} | {r['mean']:10.3f} | {r['stddev']:8.3f} | {r['mean'] / base:13.2f} | {rss(t):14.1f} |")
PY
