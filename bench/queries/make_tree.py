#!/usr/bin/env python3
"""Builds the query benchmark's folder: about 1,000,000 nodes in all.

  wide/          100,000 empty files (the folder get_children opens)
  deep/dNNN/     900 folders of 1,000 empty files each

Files are empty: the queries' cost depends on the number of nodes, not on
their sizes, and empty files keep the tree cheap to make. An existing tree
with the marker file is reused.
"""
import os
import sys

WIDE_FILES = 100_000
DEEP_DIRS = 900
FILES_PER_DIR = 1_000


def touch_many(folder, count, prefix):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        os.close(os.open(os.path.join(folder, f"{prefix}{i:06}.dat"), os.O_CREAT | os.O_WRONLY, 0o644))


def main():
    root = sys.argv[1]
    marker = os.path.join(root, ".complete")
    if os.path.exists(marker):
        return
    touch_many(os.path.join(root, "wide"), WIDE_FILES, "w")
    for d in range(DEEP_DIRS):
        touch_many(os.path.join(root, "deep", f"d{d:03}"), FILES_PER_DIR, "f")
    open(marker, "w").close()


if __name__ == "__main__":
    main()
