#!/usr/bin/env python3
"""Times list_drives and list_disks in one vantorel-driver process.

Sends each command CALLS times, one after the other, and takes the time
from writing the request line to having read the whole reply line (the
command's work plus the transport through the pipe). Then times `df -B1`
and `lsblk -b -J` as whole processes with hyperfine, and prints a Markdown
table of medians in milliseconds with the ratio to the matching tool.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

CALLS = int(os.environ.get("VT_BENCH_CALLS", "1000"))
PAIRS = [("list_drives", ["df", "-B1"]), ("list_disks", ["lsblk", "-b", "-J"])]


def time_command(proc, cmd):
    times = []
    for ident in range(CALLS):
        start = time.perf_counter()
        proc.stdin.write((json.dumps({"id": ident, "cmd": cmd, "args": {}}) + "\n").encode())
        proc.stdin.flush()
        line = proc.stdout.readline()
        times.append(time.perf_counter() - start)
        reply = json.loads(line)
        if reply.get("id") != ident or reply["reply"].get("success") is not True:
            raise RuntimeError(f"{cmd}: unexpected reply {line[:200]!r}")
    return statistics.median(times) * 1000, json.loads(line)["reply"]["data"]


def hyperfine_median(argv):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["hyperfine", "--warmup", "20", "--runs", "200", "-N", "--export-json", out.name,
                        " ".join(argv)], check=True, stdout=subprocess.DEVNULL)
        result = json.load(open(out.name))["results"][0]
        return result["median"] * 1000


def main(driver):
    env = dict(os.environ, XDG_CONFIG_HOME=tempfile.mkdtemp(prefix="vt-bench-"))
    proc = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    rows = []
    for cmd, tool in PAIRS:
        ours, data = time_command(proc, cmd)
        theirs = hyperfine_median(tool)
        rows.append((cmd, len(data), ours, " ".join(tool), theirs))
    proc.stdin.close()
    proc.wait()
    print("| command | rows | median (ms) | tool | tool median (ms) | ratio |")
    print("|---|---|---|---|---|---|")
    for cmd, n, ours, tool, theirs in rows:
        print(f"| {cmd} | {n} | {ours:.3f} | `{tool}` | {theirs:.3f} | {ours / theirs:.3f} |")


if __name__ == "__main__":
    main(sys.argv[1])
