#!/usr/bin/env bash
# list_installed_apps over a registry stand-in of many Uninstall entries
# (1,000, 8,000 and 100,000 by default), through the release driver, with no
# package database. Each entry states its size, so no folder is walked: the
# time is reading, indexing and listing the registry. The driver's own start
# (one get_settings run) is taken off each median. Prints one row per size
# with the time per 1,000 entries, which stays flat when the growth is linear,
# and the load average.
# Usage: bench/apps/registry.sh [--runs N] [SIZE...]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs=5
sizes=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
((${#sizes[@]})) || sizes=(1000 8000 100000)
[[ -x "$top/build/vantorel-driver" ]] || "$top/scripts/build.sh" release
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$top/build/vantorel-driver" "$runs" "$work" "${sizes[@]}" <<'PY'
import json, os, statistics, subprocess, sys, time
driver, runs, work, sizes = sys.argv[1], int(sys.argv[2]), sys.argv[3], [int(s) for s in sys.argv[4:]]
roots = [("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
         ("HKLM", "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
         ("HKCU", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall")]

def sz(name, data):
    return {"name": name, "type": "REG_SZ", "data": data}

def registry(n):
    keys = []
    for i in range(n):
        hive, root = roots[i % 3]
        keys.append({"hive": hive, "path": f"{root}\\{{{i:08X}-APP}}", "values": [
            sz("DisplayName", f"Application {i:06d}"), sz("DisplayVersion", f"1.{i % 97}.{i % 13}"),
            sz("Publisher", f"Publisher {i % 211}"), sz("UninstallString", f"/opt/app{i}/uninstall --all"),
            sz("InstallDate", "20240131"), {"name": "EstimatedSize", "type": "REG_DWORD", "data": 1000 + i}]})
    return json.dumps(keys, indent=1)

def timed(config, request):
    env = dict(os.environ, XDG_CONFIG_HOME=config, VANTOREL_DPKG_STATUS="/nonexistent")
    t = time.perf_counter()
    out = subprocess.run([driver], input=request, capture_output=True, env=env, check=True).stdout
    return time.perf_counter() - t, out

listing = b'{"id":1,"cmd":"list_installed_apps","args":{}}\n'
start = b'{"id":1,"cmd":"get_settings","args":{}}\n'
print("| entries | file | list (median) | driver start | list less start | per 1,000 entries |")
print("|---:|---:|---:|---:|---:|---:|")
for n in sizes:
    config = f"{work}/r{n}"
    os.makedirs(f"{config}/vantorel")
    path = f"{config}/vantorel/registry.json"
    with open(path, "w") as f:
        f.write(registry(n))
    _, out = timed(config, listing)
    rows = len(json.loads(out.splitlines()[0])["reply"]["data"])
    if rows != n:
        sys.exit(f"{n} entries listed as {rows} rows")
    lists = [timed(config, listing)[0] for _ in range(runs)]
    starts = [timed(config, start)[0] for _ in range(runs)]
    lst, st = statistics.median(lists), statistics.median(starts)
    mb = os.path.getsize(path) / 1e6
    print(f"| {n:,} | {mb:.1f} MB | {lst * 1000:.0f} ms | {st * 1000:.0f} ms | {(lst - st) * 1000:.0f} ms | "
          f"{(lst - st) * 1e6 / n:.1f} ms |")
with open("/proc/loadavg") as f:
    print("\nload average:", " ".join(f.read().split()[:3]), f"on {os.cpu_count()} logical processors")
PY
