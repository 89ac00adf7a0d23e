#!/usr/bin/env python3
"""Runs one duplicate search through the headless driver as the page would.

    dup_client.py DRIVER ROOT [OUT.json] [--rss FILE] [--phases]

Starts the search, polls get_dup_stats every 10 ms until phase 4, reads
every result page, and writes the groups (sorted path lists) to OUT.json.
With --rss the driver runs under /usr/bin/time -v, whose report goes to FILE.
With --phases, the time each phase began (as seen by the 10 ms polls) and
the driver's processor time go to standard error.
"""
import json
import os
import subprocess
import sys
import tempfile
import time


def main():
    args = sys.argv[1:]
    rss = None
    if "--rss" in args:
        i = args.index("--rss")
        rss = args[i + 1]
        del args[i:i + 2]
    phases = "--phases" in args
    if phases:
        args.remove("--phases")
    driver, root = args[0], args[1]
    out = args[2] if len(args) > 2 else None
    cmd = [driver]
    if rss:
        cmd = ["/usr/bin/time", "-v", "-o", rss] + cmd
    env = dict(os.environ)
    env.setdefault("XDG_CONFIG_HOME", tempfile.mkdtemp(prefix="vt-dup-bench-"))
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, bufsize=1)
    next_id = [0]

    def call(name, cmd_args=None):
        next_id[0] += 1
        proc.stdin.write(json.dumps({"id": next_id[0], "cmd": name, "args": cmd_args or {}}) + "\n")
        proc.stdin.flush()
        while True:
            line = proc.stdout.readline()
            if not line:
                raise SystemExit("driver ended early")
            msg = json.loads(line)
            if msg.get("id") == next_id[0]:
                if "reject" in msg:
                    raise SystemExit("rejected: " + msg["reject"])
                return msg["reply"]

    t0 = time.monotonic()
    seen = {}
    started = call("find_duplicates", {"path": root})
    if not started.get("success"):
        raise SystemExit("find_duplicates: " + json.dumps(started))
    while True:
        phase = call("get_dup_stats")["data"]["phase"]
        seen.setdefault(phase, time.monotonic() - t0)
        if phase == 4:
            break
        time.sleep(0.01)
    if phases:
        with open(f"/proc/{proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        marks = " ".join(f"phase {p} at {t:.3f} s" for p, t in sorted(seen.items()))
        print(f"dups: {marks}; driver processor time so far {cpu:.2f} s", file=sys.stderr)
    groups = []
    offset = 0
    while True:
        page = call("get_dup_result", {"offset": offset, "limit": 500})["data"]
        groups.extend(sorted(g["files"]) for g in page["groups"])
        offset += len(page["groups"])
        if not page["hasMore"]:
            break
    proc.stdin.close()
    proc.wait()
    if out:
        with open(out, "w") as f:
            json.dump(sorted(groups), f)


if __name__ == "__main__":
    main()
