#!/usr/bin/env bash
# Fails on any #include that breaks the layers of src/, judged on what the
# compiler resolved in a build (the debug build unless --build DIR is given):
# the "May use:" / "Must not use:" lines of each layer's CMakeLists.txt, one
# engine area including another, GTK/WebKit outside shell/, GLib/GIO outside
# platform/ and shell/, OS headers outside platform/. Run it after a build.
# Usage: scripts/check-layers.sh [--build DIR] [--src DIR] [--built-only] [-v]
#   -v prints the include counts between layers.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec node "$top/scripts/check-layers.mjs" "$@"
