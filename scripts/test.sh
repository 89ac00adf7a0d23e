#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: C++ units and command
# tests under the sanitizers, the page's unit tests, and the end-to-end tests
# of the real program under a virtual display.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
scripts/setup.sh
scripts/build.sh debug
scripts/build.sh release

echo "== C++ tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-debug --output-on-failure -j "$(nproc)"

if [[ -f package.json ]]; then
  echo "== page tests"
  npm test --silent
fi

if [[ -x tests/e2e/run.sh ]]; then
  echo "== end-to-end tests"
  tests/e2e/run.sh
fi
