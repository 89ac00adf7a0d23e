#!/usr/bin/env bash
# End-to-end tests of the real program (build/vantorel) under a virtual
# display and a private D-Bus session, then once more with the sanitizer
# build (build-debug/vantorel) when it exists, so memory faults in the shell
# show up too. Builds the release program first when it is missing.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$top"
[[ -x build/vantorel ]] || scripts/build.sh release
for tool in xvfb-run dbus-run-session WebKitWebDriver xdotool python3; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

run_with() {
  echo "== e2e with $1"
  VT_APP_BINARY="$top/$1" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    node --test --test-concurrency=1 tests/e2e/
}

run_with build/vantorel
if [[ -x build-debug/vantorel ]]; then
  # The program leaves through _Exit, so there is nothing for the leak check to see.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_with build-debug/vantorel
fi
