#!/usr/bin/env python3
"""Where a process tree's resident memory goes, from /proc/PID/smaps.

    bench/peers/memory_split.py PID

For the process PID and each of its descendants: resident (RSS) and
proportional (PSS: a page shared by N processes counts 1/N) memory, split
into the program's own anonymous memory and heap, shared memory, and mapped
files, the largest files named. RSS summed over processes counts a shared
library once per process; PSS summed does not, but it also divides pages shared with processes
outside the tree (another program's WebKit), so it moves with what else
runs. "Each file once" counts every mapped file at the largest resident
size any process of the tree has of it, plus each process's own
relocated (private dirty) pages and anonymous memory: about what the tree
costs the machine on its own.
"""
import collections
import os
import sys


def children(pid):
    out = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                out += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return out


def tree(pid):
    todo, seen = [pid], []
    while todo:
        p = todo.pop()
        seen.append(p)
        todo += children(p)
    return seen


def split(pid):
    rows = collections.defaultdict(lambda: collections.Counter())
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split(None, 5)
            if "-" in head[0] and len(head) >= 5 and ":" in head[3]:
                path = head[5].strip() if len(head) == 6 else ""
                if path == "" or path.startswith("[anon") or path == "[heap]" or path == "[stack]":
                    name = "anonymous and heap"
                elif path.startswith("/SYSV") or path.startswith("/memfd:") or path.startswith("/dev/shm"):
                    name = "shared memory"
                else:
                    name = path
                continue
            key = head[0].rstrip(":")
            if key in ("Rss", "Pss", "Private_Dirty", "Shared_Clean"):
                rows[name][key] += int(head[1])
    return rows


def main():
    root = int(sys.argv[1])
    tot_rss = tot_pss = 0
    once_files = collections.Counter()
    own = 0
    for pid in tree(root):
        with open(f"/proc/{pid}/comm") as f:
            comm = f.read().strip()
        rows = split(pid)
        rss = sum(r["Rss"] for r in rows.values())
        pss = sum(r["Pss"] for r in rows.values())
        tot_rss += rss
        tot_pss += pss
        print(f"{comm} (pid {pid}): RSS {rss / 1024:.1f} MB, PSS {pss / 1024:.1f} MB")
        files = {k: v for k, v in rows.items() if k not in ("anonymous and heap", "shared memory")}
        for k in ("anonymous and heap", "shared memory"):
            if k in rows:
                print(f"  {rows[k]['Rss'] / 1024:7.1f} MB RSS {rows[k]['Pss'] / 1024:7.1f} MB PSS  {k}")
        fr = sum(v["Rss"] for v in files.values())
        fp = sum(v["Pss"] for v in files.values())
        fd = sum(v["Private_Dirty"] for v in files.values())
        for k, v in files.items():
            once_files[k] = max(once_files[k], v["Rss"] - v["Private_Dirty"])
        own += fd + sum(rows[k]["Rss"] for k in ("anonymous and heap", "shared memory") if k in rows)
        print(f"  {fr / 1024:7.1f} MB RSS {fp / 1024:7.1f} MB PSS  mapped files ({fd / 1024:.1f} MB of it private dirty: relocated data)")
        for k, v in sorted(files.items(), key=lambda kv: -kv[1]["Rss"])[:8]:
            print(f"    {v['Rss'] / 1024:7.1f} MB RSS {v['Pss'] / 1024:7.1f} MB PSS  {os.path.basename(k)}")
    once = own + sum(once_files.values())
    print(f"tree: RSS {tot_rss / 1024:.1f} MB, PSS {tot_pss / 1024:.1f} MB, each file once {once / 1024:.1f} MB")


if __name__ == "__main__":
    main()
