#!/usr/bin/env python3
"""Summarises bench/peers/run.sh's raw lines: per folder and program, the
median and range of launch-to-finished time, first frame, longest pause
between repaints, whole-tree memory at finish (summed RSS, PSS, and each
mapped file counted once) and idle processor use, with
the load averages seen before the runs. Prints a Markdown table."""
import json
import statistics
import sys
from collections import defaultdict

FOLDERS = {"usr": "/usr/share", "100k": "100,000 files / 10,000 folders",
           "1m": "1,000,000 files / 100,000 folders", "start": "start page (no folder)"}


def fmt(values, unit="", digits=2):
    if not values:
        return "-"
    med = statistics.median(values)
    return f"{med:.{digits}f}{unit} ({min(values):.{digits}f}-{max(values):.{digits}f})"


def main(paths):
    rows = defaultdict(list)
    lines = [line for path in paths for line in open(path, encoding="utf-8")]
    for line in lines:
        line = line.strip()
        if line:
            rec = json.loads(line)
            rows[(rec["folder"], rec["tool"])].append(rec)
    print("| folder | program | finished (s) | first frame (s) | longest pause (ms) | longest read (ms) | tree RSS (MB) "
          "| tree PSS (MB) | each file once (MB) | idle cores | unfinished | load |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for (folder, tool), recs in rows.items():
        done = [r["result"] for r in recs if r["result"].get("finished")]
        loads = [r["load"] for r in recs]
        print(f"| {FOLDERS.get(folder, folder)} | {tool} "
              f"| {fmt([d['finish_s'] for d in done])} "
              f"| {fmt([d['appear_s'] for d in done])} "
              f"| {fmt([d['max_gap_ms'] for d in done], digits=0)} "
              f"| {fmt([d['read_gap_ms'] for d in done if 'read_gap_ms' in d], digits=0)} "
              f"| {fmt([d['rss_mb'] for d in done], digits=0)} "
              f"| {fmt([d['pss_mb'] for d in done if 'pss_mb' in d], digits=0)} "
              f"| {fmt([d['once_mb'] for d in done if 'once_mb' in d], digits=0)} "
              f"| {fmt([d['idle_cores'] for d in done], digits=3)} "
              f"| {len(recs) - len(done)} of {len(recs)} "
              f"| {min(loads):.1f}-{max(loads):.1f} |")


if __name__ == "__main__":
    main(sys.argv[1:])
