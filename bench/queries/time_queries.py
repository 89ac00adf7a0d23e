#!/usr/bin/env python3
"""Times the tree queries through vantorel-driver on one scanned tree.

Starts the driver, scans the folder, waits for scan:complete, then sends
each query REPEAT times and takes two times from writing the request line:
until the first byte of the reply arrives (the command under the result
lock and the reply's serialisation: what holds the window's thread) and
until the whole reply line has been read (adds the transport of the text
through the pipe; parsing it here is not counted). Prints a Markdown table
of medians and maxima in milliseconds.
"""
import json
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

REPEAT = 20


class Driver:
    def __init__(self, binary):
        env = dict(os.environ, XDG_CONFIG_HOME=tempfile.mkdtemp(prefix="vt-bench-"))
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.next_id = 0

    def send(self, cmd, args):
        self.next_id += 1
        line = json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n"
        self.proc.stdin.write(line.encode())
        self.proc.stdin.flush()
        return self.next_id

    def read_until(self, predicate):
        """The first message that satisfies `predicate`, its line's length and
        the moment its line had been read (before it is parsed here)."""
        while True:
            line = self.proc.stdout.readline()
            arrived = time.perf_counter()
            if not line:
                raise RuntimeError("driver ended")
            message = json.loads(line)
            if predicate(message):
                return message, len(line), arrived

    def call(self, cmd, args):
        ident = self.send(cmd, args)
        return self.read_until(lambda m: m.get("id") == ident)

    def timed_call(self, cmd, args):
        """The reply, its length, and the times to its first byte and to its end."""
        start = time.perf_counter()
        ident = self.send(cmd, args)
        if not self.proc.stdout.peek(1):
            raise RuntimeError("driver ended")
        first = time.perf_counter()
        message, size, arrived = self.read_until(lambda m: m.get("id") == ident)
        return message, size, (first - start) * 1000.0, (arrived - start) * 1000.0

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def timed(driver, cmd, args):
    firsts, wholes = [], []
    for _ in range(REPEAT):
        message, size, first, whole = driver.timed_call(cmd, args)
        firsts.append(first)
        wholes.append(whole)
        if not message["reply"].get("success"):
            raise RuntimeError(f"{cmd} failed: {message}")
    return (firsts, wholes), size, message["reply"]["data"]


def main():
    binary, root = sys.argv[1], sys.argv[2]
    driver = Driver(binary)
    start = time.perf_counter()
    driver.call("start_scan", {"path": root, "timeoutSecs": 0})
    driver.read_until(lambda m: m.get("event") == "scan:complete")
    scan_ms = (time.perf_counter() - start) * 1000.0
    result = driver.call("get_scan_result", {})[0]["reply"]["data"]
    nodes = result["root_info"]["total_nodes"]

    root_children = driver.call("get_children", {"nodeIndex": 0})[0]["reply"]["data"]
    wide = next(row["arena_index"] for row in root_children if row["name"] == "wide")

    rows = []
    samples, size, data = timed(driver, "get_chunk", {"chunkIndex": 1})
    rows.append(("get_chunk (10,000 rows)", samples, size, len(data["nodes"])))
    samples, size, data = timed(driver, "get_children", {"nodeIndex": wide})
    rows.append(("get_children (100,000 children)", samples, size, len(data)))
    samples, size, data = timed(driver, "search_tree", {"query": "no-such-name-anywhere"})
    rows.append(("search_tree, no hit", samples, size, len(data)))
    samples, size, data = timed(driver, "search_tree", {"query": "f000999", "limit": 300})
    rows.append(("search_tree, 300 hits", samples, size, len(data)))
    driver.close()

    print(f"Tree: {nodes:,} nodes, scanned in {scan_ms:,.0f} ms; {REPEAT} calls each.\n")
    print("| query | rows | reply bytes | first byte, median ms | first byte, max ms "
          "| whole reply, median ms | whole reply, max ms |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name, (firsts, wholes), size, count in rows:
        print(f"| {name} | {count:,} | {size:,} | {statistics.median(firsts):.1f} | {max(firsts):.1f} "
              f"| {statistics.median(wholes):.1f} | {max(wholes):.1f} |")


if __name__ == "__main__":
    main()
