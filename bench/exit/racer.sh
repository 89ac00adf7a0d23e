#!/usr/bin/env bash
# The driver's end while its update thread is still at work, many times:
# each run gets one install_update whose release service is a loopback port
# that refuses every connection, then the end of its input. A run is clean
# when the driver exits 0, gives exactly the one reply, and its standard
# error holds no sanitizer report. Counts clean runs; exits 1 on any other.
# Usage: bench/exit/racer.sh [--runs N] [--jobs N] [--driver PATH]
#   (the driver defaults to the sanitizer build, build-debug/vantorel-driver)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs=1000
jobs=4
driver="$top/build-debug/vantorel-driver"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --driver) driver="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--jobs N] [--driver PATH]" >&2; exit 2 ;;
  esac
done
[[ -x "$driver" ]] || { echo "no driver at $driver: run scripts/build.sh debug" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$driver" "$runs" "$jobs" "$work" <<'PY'
import concurrent.futures, os, socket, subprocess, sys
driver, runs, jobs, work = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
closed = socket.socket()
closed.bind(("127.0.0.1", 0))  # bound, never listening: connections are refused
base = f"http://127.0.0.1:{closed.getsockname()[1]}"
line = ('{"id":1,"cmd":"install_update","args":{"url":"%s/vantorel/vantorel/releases/download/v9/setup.exe"}}\n'
        % base).encode()
expected = b'{"id":1,"reply":{"success":true,"data":{"started":true}}}\n'
marks = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")

def run(i):
    env = dict(os.environ, VANTOREL_RELEASE_BASE=base, XDG_CONFIG_HOME=f"{work}/c{i % jobs}")
    try:
        p = subprocess.run([driver], input=line, capture_output=True, env=env, timeout=60)
    except subprocess.TimeoutExpired:
        return "hang"
    err = p.stderr.decode(errors="replace")
    if p.returncode != 0:
        return f"exit {p.returncode}"
    if any(m in err for m in marks):
        return "sanitizer report"
    if p.stdout != expected:
        return "wrong output"
    return "clean"

with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    outcomes = list(pool.map(run, range(runs)))
counts = {}
for o in outcomes:
    counts[o] = counts.get(o, 0) + 1
print(f"{counts.get('clean', 0)} of {runs} runs clean; outcomes: {counts}")
with open("/proc/loadavg") as f:
    print("load average:", " ".join(f.read().split()[:3]))
sys.exit(0 if counts.get("clean", 0) == runs else 1)
PY
