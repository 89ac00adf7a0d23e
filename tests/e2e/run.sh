#!/usr/bin/env bash
# End-to-end tests of the real program under a virtual display and a private
# D-Bus session. Builds the release program first when it is missing.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$top"
[[ -x build/vantorel ]] || scripts/build.sh release
for tool in xvfb-run dbus-run-session WebKitWebDriver xdotool; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node --test --test-concurrency=1 tests/e2e/
