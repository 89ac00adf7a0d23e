#!/usr/bin/env bash
# Installed-application list timings through the headless driver:
#   1. list_installed_apps over this machine's package database, beside
#      `dpkg-query -W`;
#   2. the folder walk behind it (dir_size_recursive, reached through a
#      registry entry whose only size is its install folder), beside `du -sb`
#      on the scan benchmark's tree.
# Usage: bench/apps/run.sh [TREE] [--runs N]   (TREE defaults to the scan bench's small tree)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs=5
tree=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    *) tree="$1"; shift ;;
  esac
done
tree="${tree:-${TMPDIR:-/tmp}/vt-bench-tree-20000-2000/root}"
[[ -x "$top/build/vantorel-driver" ]] || "$top/scripts/build.sh" release
if [[ ! -d "$tree" ]]; then
  echo "no tree at $tree: run bench/scan/run.sh 20000 2000 --runs 1 first, or name a folder" >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# An empty registry for the package run; one entry naming the tree for the walk.
mkdir -p "$work/pkg/vantorel" "$work/walk/vantorel"
echo '[]' > "$work/pkg/vantorel/registry.json"
python3 - "$tree" > "$work/walk/vantorel/registry.json" <<'PY'
import json, sys
print(json.dumps([{"hive": "HKLM", "path": "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tree",
                   "values": [{"name": "DisplayName", "type": "REG_SZ", "data": "Tree"},
                              {"name": "InstallLocation", "type": "REG_SZ", "data": sys.argv[1]}]}]))
PY
request='{"id":1,"cmd":"list_installed_apps","args":{}}'
driver="$top/build/vantorel-driver"
echo "$request" > "$work/request"

# Totals check before any time is believed.
rows=$(echo "$request" | XDG_CONFIG_HOME="$work/pkg" "$driver" | python3 -c 'import json,sys; print(len(json.loads(sys.stdin.readline())["reply"]["data"]))')
pkgs=$(dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^.i')
echo "packages: driver rows $rows, dpkg-query installed $pkgs"
ours=$(echo "$request" | XDG_CONFIG_HOME="$work/walk" VANTOREL_DPKG_STATUS=/nonexistent "$driver" |
  python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())["reply"]["data"][0]["install_size"])')
files=$(find "$tree" -type f -printf '%s\n' | awk '{s+=$1} END {printf "%.0f\n", s}')
echo "tree: dir_size_recursive $ours bytes, files by find $files bytes (du -sb also counts folders)"
[[ "$ours" == "$files" ]] || { echo "totals differ" >&2; exit 1; }

# The driver's own start (it loads GTK for file icons: about 50 ms here) is
# not part of the list in the program, which answers from a running process:
# a run with one get_settings request measures it, and the list's time is the
# difference. dpkg-query keeps its start (a few milliseconds) in its time.
echo '{"id":1,"cmd":"get_settings","args":{}}' > "$work/start"
hyperfine --warmup 3 --runs "$runs" -N --export-json "$work/list.json" \
  -n list_installed_apps "sh -c 'XDG_CONFIG_HOME=$work/pkg $driver < $work/request >/dev/null'" \
  -n "driver start" "sh -c 'XDG_CONFIG_HOME=$work/pkg $driver < $work/start >/dev/null'" \
  -n dpkg-query "dpkg-query -W"
python3 - "$work/list.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
lst, start, dpkg = (r[k]["median"] * 1000 for k in ("list_installed_apps", "driver start", "dpkg-query"))
print(f"list in the program (median, less the driver's start): {lst - start:.1f} ms; "
      f"dpkg-query -W: {dpkg:.1f} ms; ratio {(lst - start) / dpkg:.2f} x")
PY
hyperfine --warmup 2 --runs "$runs" -N \
  -n dir_size_recursive "sh -c 'XDG_CONFIG_HOME=$work/walk VANTOREL_DPKG_STATUS=/nonexistent $driver < $work/request >/dev/null'" \
  -n "du -sb" "du -sb $tree"
