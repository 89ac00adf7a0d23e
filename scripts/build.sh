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
cmake --build "$dir" -j "${VT_BUILD_JOBS:-$(nproc)}"
