#!/usr/bin/env bash
# The cost per command of following settings.json: the stat and compare of an
# unchanged file against a read and parse of the whole file, and the whole
# way a command takes it (asked of the reader thread), at three sizes.
# Prints the machine's load before and after.
# Usage: bench/settings/run.sh [CALLS] [FILE_KB...]   (build/vt-settings-bench, made by scripts/build.sh release)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bench="$top/build/vt-settings-bench"
[[ -x "$bench" ]] || "$top/scripts/build.sh" release
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
"$bench" "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
