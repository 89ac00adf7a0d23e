#!/usr/bin/env bash
# Builds the program. Usage: scripts/build.sh [release|debug]
#   release -> build/       (the program as users run it, and the benchmark helpers)
#   debug   -> build-debug/ (AddressSanitizer + UBSan, and the C++ tests)
# VT_BUILD_BENCH=OFF leaves the benchmark helpers out of the release build
# (the test command runs none of them); the benchmarks' own scripts build
# them again with this script.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-release}"
case "$kind" in
  release) dir="$top/build";       args=(-DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF -DVANTOREL_BENCH="${VT_BUILD_BENCH:-ON}") ;;
  debug)   dir="$top/build-debug"; args=(-DCMAKE_BUILD_TYPE=Debug -DVANTOREL_SANITIZE=ON -DVANTOREL_TESTS=ON -DVANTOREL_BENCH=OFF) ;;
  *) echo "usage: $0 [release|debug]" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$dir" -G Ninja "${args[@]}" >/dev/null
# VT_BUILD_JOBS bounds the compilers at once (several builds side by side).
# Else two more than the processors, as the memory allows (a unit of the
# sanitizer build takes up to 0.8 GB): a processor shared with other work
# of the same session gives each of its runnable tasks a turn (on two cores
# that each ran such a busy loop, four compilers had done 65 of the
# sanitizer build's 89 steps when two had done 44); beside work in sessions
# of its own they gain nothing (bench/README.md, "The test command").
jobs=$(( $(nproc) + 2 ))
available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
(( available_kb > 0 && jobs > available_kb / 1048576 )) && jobs=$(( available_kb / 1048576 ))
(( jobs >= 1 )) || jobs=1
cmake --build "$dir" -j "${VT_BUILD_JOBS:-$jobs}"
