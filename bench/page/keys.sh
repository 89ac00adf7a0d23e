#!/usr/bin/env bash
# Page benchmark: the tree's arrow keys in the real window, sent by the
# keyboard (xdotool): a lone Down to its paint, and a held Down's stop after
# release, on a flat folder of 300 files made in a temporary folder. Not part
# of the tests.
#   bench/page/keys.sh
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$top/scripts/build.sh" release >/dev/null
[[ -d "$top/node_modules" ]] || (cd "$top" && npm ci)
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/flat"
for k in $(seq -w 1 300); do head -c $((400 - 10#$k)) /dev/zero > "$dir/flat/f$k.bin"; done
echo "bench: nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg)"
VT_APP_BINARY="$top/build/vantorel" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node "$top/bench/page/keys_bench.mjs" "$dir/flat"
