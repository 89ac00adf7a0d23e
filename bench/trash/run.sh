#!/usr/bin/env bash
# Trash benchmark: our deleting and trash commands (through the headless
# driver, one process per measured run) against rm, gio and trash-cli on
# generated files, warm cache, with a private home whose trash lies on the
# files' own file system. Not part of the tests.
#   bench/trash/run.sh [--files N] [--calls N] [--runs N] [--dir PATH] [--only delete,trash,list]
# Defaults: 100,000 files for the permanent delete, 10,000 items for the
# trash moves and the listing, 5 timed runs, work folder under ${TMPDIR:-/tmp}.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

files=100000 calls=10000 runs=5 work="" only="delete,trash,list"
while (($#)); do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --calls) calls="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --dir) work="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
work="${work:-${TMPDIR:-/tmp}/vt-bench-trash}"

"$top/scripts/setup.sh" --bench
"$top/scripts/build.sh" release >/dev/null
driver="$top/build/vantorel-driver"

rm -rf "$work"
mkdir -p "$work/home/.local/share" "$work/config" "$work/out"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/config"
trash="$XDG_DATA_HOME/Trash"
json() { python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$1"; }

part() { [[ ",$only," == *",$1,"* ]]; }

# --- delete_permanent of a tree vs rm -rf -----------------------------------------
if part delete; then
src="$work/src-tree"
per_dir=1000
echo "bench: generating $files files under $src"
python3 - "$src" "$files" "$per_dir" <<'PY'
import os, sys
root, n, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(n):
    d = os.path.join(root, "d%03d" % (i // per))
    if i % per == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%06d.txt" % i), "w") as f:
        f.write("x" * (i % 97))
PY
victim="$work/victim"
printf '{"id":1,"cmd":"delete_permanent","args":{"path":%s}}\n' "$(json "$victim")" >"$work/delete.jsonl"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/out/delete.json" \
  --prepare "rm -rf '$victim'; cp -a '$src' '$victim'" \
  -n delete_permanent "'$driver' < '$work/delete.jsonl' > '$work/out/delete.out'" \
  -n "rm -rf" "rm -rf '$victim'"
grep -q '"success":true' "$work/out/delete.out" || { echo "bench: delete_permanent failed"; cat "$work/out/delete.out"; exit 1; }
fi

# --- trash moves: delete_path calls in one driver run vs gio trash and trash-put ---
items="$work/items"
if part trash || part list; then
make_items="rm -rf '$trash' '$items'; mkdir -p '$items'; (cd '$items' && seq -f 'i%05g.txt' 1 $calls | xargs touch)"
python3 - "$items" "$calls" >"$work/trash.jsonl" <<'PY'
import json, sys
items, n = sys.argv[1], int(sys.argv[2])
for i in range(1, n + 1):
    print(json.dumps({"id": i, "cmd": "delete_path", "args": {"path": "%s/i%05d.txt" % (items, i)}}))
PY
fi
if part trash; then
hyperfine --warmup 1 --runs "$runs" --export-json "$work/out/trash.json" --prepare "$make_items" \
  -n delete_path "'$driver' < '$work/trash.jsonl' > '$work/out/trash.out'" \
  -n "gio trash" "cd '$items' && ls | xargs gio trash" \
  -n trash-put "cd '$items' && ls | xargs trash-put"
moved="$(grep -c '"success":true' "$work/out/trash.out")"
[[ "$moved" == "$calls" ]] || { echo "bench: only $moved of $calls moved"; exit 1; }
fi

# --- listing: list_trash vs trash-list over the same full trash ------------------
if part list; then
eval "$make_items"
"$driver" <"$work/trash.jsonl" >/dev/null
echo '{"id":1,"cmd":"list_trash","args":{}}' >"$work/list.jsonl"
listed="$("$driver" <"$work/list.jsonl" | python3 -c 'import json,sys; print(len(json.loads(sys.stdin.readline())["reply"]["data"]))')"
theirs="$(trash-list 2>/dev/null | grep -c "$items/")"
[[ "$listed" == "$calls" && "$theirs" == "$calls" ]] || { echo "bench: listed $listed / $theirs, want $calls"; exit 1; }
hyperfine --warmup 1 --runs "$runs" --export-json "$work/out/list.json" \
  -n list_trash "'$driver' < '$work/list.jsonl' > /dev/null" \
  -n trash-list "trash-list > /dev/null"
fi

# --- table ------------------------------------------------------------------------
python3 - "$work/out" <<'PY'
import json, os, sys
out = sys.argv[1]
print("\n| benchmark | command | mean (s) | ± (s) | ratio |")
print("|---|---|---|---|---|")
for name, base in (("delete", "rm -rf"), ("trash", "gio trash"), ("list", "trash-list")):
    if not os.path.exists(os.path.join(out, name + ".json")):
        continue
    rows = json.load(open(os.path.join(out, name + ".json")))["results"]
    ref = next(r["mean"] for r in rows if r["command"] == base)
    for r in rows:
        print(f"| {name} | {r['command']} | {r['mean']:.3f} | {r['stddev']:.3f} | {r['mean'] / ref:.2f} x {base} |")
PY
