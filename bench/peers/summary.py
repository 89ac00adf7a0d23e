#!/usr/bin/env python3
"""Summarises bench/peers/run.sh's raw lines: per folder and program, the
median and range of launch-to-finished time, first frame, longest pause
between repaints, whole-tree memory at finish (summed RSS, PSS, and each
mapped file counted once) and idle processor use, with
the load averages seen before the runs; then, for the programs that write
start-up marks (Vantorel, platform/launch_marks.h), the median time of each
step after the launch. Prints Markdown tables."""
import json
import statistics
import sys
from collections import defaultdict

# The marks a launch of Vantorel writes, in the order they come.
STEPS = [("main", "main"), ("window-shown", "window shown"), ("web-process", "web process"),
         ("document-asked", "page asked"), ("page-committed", "page committed"), ("page-script", "page script"),
         ("page-paint", "first paint"), ("scan-started", "scan started"), ("scan-finished", "scan finished"),
         ("page-boot", "boot done"), ("tree-drawn", "tree drawn")]
# The page's finer marks, shown when a build writes them: the bridge ready,
# the first texts in, the views made, the boot's last step, start_scan
# answered, the result read, the first rows in.
FINE = [("page-connected", "bridge ready"), ("page-texts", "texts in"), ("page-views", "views made"),
        ("page-wired", "boot wired"), ("scan-begun", "scan taken"), ("scan-result", "result read"),
        ("tree-rows", "rows in")]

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
    print("| folder | program | finished, best (s) | finished (s) | first frame (s) | longest pause (ms) | longest read (ms) | tree RSS (MB) "
          "| tree PSS (MB) | each file once (MB) | idle cores | unfinished | load |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for (folder, tool), recs in rows.items():
        done = [r["result"] for r in recs if r["result"].get("finished")]
        loads = [r["load"] for r in recs]
        best = f"{min(d['finish_s'] for d in done):.2f}" if done else "-"
        print(f"| {FOLDERS.get(folder, folder)} | {tool} | {best} "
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
    marked = [(key, recs) for key, recs in rows.items() if any(r["result"].get("marks") for r in recs)]
    if not marked:
        return
    steps = STEPS + [(name, label) for name, label in FINE
                     if any(name in r["result"].get("marks", {}) for _, recs in marked for r in recs)]
    print()
    print("| folder | program | " + " | ".join(label for _, label in steps) + " | finished |")
    print("|---|---|" + "---|" * (len(steps) + 1))
    for (folder, tool), recs in marked:
        done = [r["result"] for r in recs if r["result"].get("finished")]
        cells = []
        for name, _ in steps:
            at = [d["marks"][name] for d in done if name in d.get("marks", {})]
            cells.append(f"{statistics.median(at):.2f}" if at else "-")
        fin = [d["finish_s"] for d in done]
        cells.append(f"{statistics.median(fin):.2f}" if fin else "-")
        print(f"| {FOLDERS.get(folder, folder)} | {tool} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main(sys.argv[1:])
