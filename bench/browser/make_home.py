#!/usr/bin/env python3
"""Makes a fake home whose Chrome caches hold FILES files in nested folders.

Usage: make_home.py ROOT FILES
Files are sparse (apparent sizes from a fixed seed, 0 to 64 KiB, mostly
small), spread over two profiles and the four cache stores of each, in
folders of at most 100 files. Prints the total of the files' bytes.
"""
import os
import random
import sys

root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261214)
stores = []
for profile in ("Default", "Profile 1"):
    stores += [
        f"cache/google-chrome/{profile}/Cache/Cache_Data",
        f"cache/google-chrome/{profile}/Code Cache/js",
        f"config/google-chrome/{profile}/GPUCache",
        f"config/google-chrome/{profile}/Service Worker/CacheStorage",
    ]
total = 0
for i in range(count):
    store = stores[i % len(stores)]
    n = i // len(stores)
    folder = os.path.join(root, store, f"{n // 10000:02x}", f"{(n // 100) % 100:02x}")
    os.makedirs(folder, exist_ok=True)
    size = int(rng.paretovariate(1.2) * 1024) % (64 * 1024)
    with open(os.path.join(folder, f"f_{n:06x}"), "wb") as f:
        f.truncate(size)
    total += size
print(total)
