#!/usr/bin/env python3
"""Generates the duplicate-finder benchmark tree from a fixed seed.

    gen_dups.py ROOT [FILES [DIRS [SHAPE]]]

SHAPE "many" (the default): about FILES files (default 120,000) in DIRS
folders (default 6,000), about 3 GiB of real content: about 2,000 groups of
2 to 8 identical copies (sizes 100 B to 64 MiB, most small), most files
unique and small.

SHAPE "large": few files, large members (bench/dups/run.sh --large):
FILES 20,000 in DIRS 1,000, about 2.6 GB: about 2,000 groups of 2 to 4
copies, sizes from 8 B to 45 MiB with a fifth of the groups above 1 MiB.

Both: hard links among the copies, empty files (one group), and
decoys that must not be reported: files of a group's size with other
content, files sharing a group's first MiB with another tail, copies under
hidden names and in hidden folders, and links to copies. Everything else is
unique. Writes ROOT/../expected.json: the expected groups as sorted path lists.
"""
import json
import math
import os
import random
import sys

MIB = 1024 * 1024


def log_uniform(rng, lo, hi):
    return int(math.exp(rng.uniform(math.log(lo), math.log(hi))))


def main():
    root = sys.argv[1]
    files_wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 120_000
    dirs_wanted = int(sys.argv[3]) if len(sys.argv) > 3 else 6_000
    shape = sys.argv[4] if len(sys.argv) > 4 else "many"
    if shape not in ("many", "large"):
        sys.exit(f"gen_dups.py: unknown shape {shape!r} (many, large)")
    scale = files_wanted / (120_000 if shape == "many" else 20_000)
    rng = random.Random(20261214)

    # Folders: a two-level tree.
    top = max(1, int(math.sqrt(dirs_wanted)))
    dirs = []
    for i in range(dirs_wanted):
        d = os.path.join(root, f"t{i % top:03d}", f"d{i:05d}")
        os.makedirs(d, exist_ok=True)
        dirs.append(d)
    os.makedirs(os.path.join(root, ".cache"), exist_ok=True)

    serial = [0]
    made = [0]
    written = [0]

    def new_path(prefix="f"):
        serial[0] += 1
        return os.path.join(rng.choice(dirs), f"{prefix}{serial[0]:06d}.bin")

    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)
        made[0] += 1
        written[0] += len(data)

    if shape == "many":
        classes = [  # (groups, min size, max size, min copies, max copies)
            (int(1600 * scale), 100, 256 * 1024, 2, 8),
            (int(350 * scale), 256 * 1024, 2 * MIB, 2, 4),
            (int(45 * scale), 2 * MIB, 16 * MIB, 2, 3),
            (max(1, int(5 * scale)), 16 * MIB, 64 * MIB, 2, 2),
        ]
        decoys = {"size": 200, "head": 50, "hidden": 60, "cache": 40, "links": 100}
    else:
        classes = [
            (int(1200 * scale), 8, 64 * 1024, 2, 4),
            (int(600 * scale), 64 * 1024, MIB, 2, 3),
            (int(180 * scale), MIB, 8 * MIB, 2, 2),
            (max(1, int(16 * scale)), 8 * MIB, 45 * MIB, 2, 2),
        ]
        decoys = {"size": 100, "head": 25, "hidden": 30, "cache": 20, "links": 50}
    expected = []
    group_files = []  # (path, data) of one copy per group, for decoys
    for count, lo, hi, cmin, cmax in classes:
        for _ in range(count):
            size = log_uniform(rng, lo, hi)
            data = rng.randbytes(size)
            copies = rng.randint(cmin, cmax)
            paths = []
            for c in range(copies):
                path = new_path("g")
                if c > 0 and rng.random() < 0.08:
                    os.link(paths[0], path)  # a hard link is another copy
                else:
                    write(path, data)
                paths.append(path)
            expected.append(sorted(paths))
            group_files.append((paths[0], data))

    # Decoys: same size, other content; same first MiB, other tail.
    for path, data in rng.sample(group_files, min(len(group_files), int(decoys["size"] * scale))):
        write(new_path("s"), rng.randbytes(len(data)))
    big = [(p, d) for p, d in group_files if len(d) > MIB + 1]
    for path, data in rng.sample(big, min(len(big), int(decoys["head"] * scale))):
        tail = bytearray(data[MIB:])
        tail[-1] ^= 0xFF
        write(new_path("h"), data[:MIB] + bytes(tail))
    # Never reported: hidden copies, copies in a hidden folder, links.
    for path, data in rng.sample(group_files, min(len(group_files), int(decoys["hidden"] * scale))):
        write(os.path.join(os.path.dirname(new_path()), f".hidden{serial[0]}.bin"), data)
    for path, data in rng.sample(group_files, min(len(group_files), int(decoys["cache"] * scale))):
        serial[0] += 1
        write(os.path.join(root, ".cache", f"c{serial[0]}.bin"), data)
    for path, _ in rng.sample(group_files, min(len(group_files), int(decoys["links"] * scale))):
        os.symlink(path, new_path("l"))
    for d in rng.sample(dirs, min(len(dirs), int(20 * scale))):
        serial[0] += 1
        os.symlink(d, os.path.join(rng.choice(dirs), f"ld{serial[0]}"))
    # Empty files: one group.
    empties = []
    for _ in range(max(2, int(40 * scale))):
        path = new_path("e")
        write(path, b"")
        empties.append(path)
    expected.append(sorted(empties))

    # The rest: unique content (random, at least 64 bytes, so no two agree).
    while made[0] < files_wanted:
        write(new_path("u"), rng.randbytes(log_uniform(rng, 64, 64 * 1024)))

    expected.sort()
    with open(os.path.join(os.path.dirname(root.rstrip("/")), "expected.json"), "w") as f:
        json.dump(expected, f)
    total = sum(len(g) for g in expected)
    print(f"files={made[0]} dirs={len(dirs)} groups={len(expected)} grouped_files={total} bytes={written[0]}")


if __name__ == "__main__":
    main()
