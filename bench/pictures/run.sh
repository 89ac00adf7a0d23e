#!/usr/bin/env bash
# One icon and one preview drawn in the decoder process against the same
# decode in the program's own process (how they were drawn before). Builds
# the release build, runs build/vt-picture-bench on fixtures in a temporary
# folder, and prints its table with the machine's load.
# Usage: bench/pictures/run.sh [ROUNDS]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
rounds="${1:-3}"
cmake --build "$top/build" --target vt-picture-bench vantorel-decoder >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/vt-picture-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
XDG_DATA_DIRS=/usr/share "$top/build/vt-picture-bench" "$work" "$rounds"
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
