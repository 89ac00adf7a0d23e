#!/usr/bin/env bash
# Drive benchmark: 1,000 calls each of list_drives and list_disks in one
# release driver process (median round trip) beside hyperfine runs of
# `df -B1` and `lsblk -b -J`. Not run in CI.
# Usage: bench/drives/run.sh
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
command -v hyperfine >/dev/null || { echo "bench: hyperfine is missing (scripts/setup.sh --bench installs it)" >&2; exit 1; }
"$top/scripts/build.sh" release
python3 "$top/bench/drives/time_calls.py" "$top/build/vantorel-driver"
