#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vantorel. Extra arguments go to the program.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh" release
exec "$top/build/vantorel" "$@"
