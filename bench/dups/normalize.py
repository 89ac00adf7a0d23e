#!/usr/bin/env python3
"""Turns another tool's duplicate report into sorted path lists (JSON).

    normalize.py blocks|rmlint < REPORT > GROUPS.json

blocks: groups of one path a line, separated by blank lines (jdupes, fdupes).
rmlint: its JSON report; "duplicate_file" entries by set, and every
"emptyfile" entry in one group of empty files.
"""
import json
import sys


def blocks(text):
    groups, cur = [], []
    for line in text.split("\n"):
        if line.strip():
            cur.append(line)
        elif cur:
            groups.append(sorted(cur))
            cur = []
    if cur:
        groups.append(sorted(cur))
    return groups


def rmlint(text):
    # Each set is written together, its original first; sets of hard links
    # carry no digest, so the sets are read by that order.
    groups, empties = [], []
    for entry in json.loads(text):
        kind = entry.get("type")
        if kind == "duplicate_file":
            if entry.get("is_original") or not groups:
                groups.append([])
            groups[-1].append(entry["path"])
        elif kind == "emptyfile":
            empties.append(entry["path"])
    groups = [sorted(g) for g in groups if len(g) > 1]
    if len(empties) > 1:
        groups.append(sorted(empties))
    return groups


def main():
    text = sys.stdin.read()
    groups = blocks(text) if sys.argv[1] == "blocks" else rmlint(text)
    json.dump(sorted(groups), sys.stdout)


if __name__ == "__main__":
    main()
