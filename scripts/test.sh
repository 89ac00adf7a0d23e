#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: C++ units and command
# tests under the sanitizers, the page's unit tests, and the end-to-end tests
# of the real program under a virtual display.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
scripts/setup.sh
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

scripts/build.sh debug
# The layer check reads what the compiler resolved and what the build linked,
# so it runs after a build;
# its own test shows it failing on copies of src/ with one bad include each.
echo "== layers"
scripts/check-layers.sh
node --test tests/layers/ | tee "$logs/layers.log"
scripts/build.sh release

echo "== C++ tests"
# A few processes of the one test binary (see tests/cpp/CMakeLists.txt); each
# writes its GoogleTest results to gtest-results/, counted below.
rm -rf build-debug/gtest-results
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-debug --output-on-failure -j "$(nproc)" | tee "$logs/cpp.log"

if compgen -G "tests/page/*.test.mjs" >/dev/null; then
  echo "== page tests"
  npm test --silent | tee "$logs/page.log"
fi

if [[ -x tests/e2e/run.sh ]]; then
  echo "== end-to-end tests"
  tests/e2e/run.sh | tee "$logs/e2e.log"
fi

# One closing line over every runner: tests passed, failed and skipped.
passed=0 failed=0 skipped=0
if [[ -f "$logs/cpp.log" ]] && line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/cpp.log" | tail -1); then
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line"); bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  # An entry ctest did not run counts as skipped (its list says "(Skipped)").
  skip=$(grep -cE '^\s*[0-9]+ - .*\(Skipped\)' "$logs/cpp.log" || true)
  if compgen -G "build-debug/gtest-results/*.json" >/dev/null; then
    # Count GoogleTest's tests, not ctest's entries; an entry that failed
    # without writing its results (a crash) still counts as one failure. A
    # test that called GTEST_SKIP has the result "SKIPPED".
    read -r total gbad skip < <(node -e 'let t = 0, f = 0, s = 0;
      for (const file of process.argv.slice(1)) {
        const r = JSON.parse(require("fs").readFileSync(file, "utf8")); t += r.tests; f += r.failures + r.errors;
        for (const suite of r.testsuites || []) for (const c of suite.testsuite || []) if (c.result === "SKIPPED") s += 1;
      }
      console.log(t, f, s);' build-debug/gtest-results/*.json)
    (( gbad > bad )) && bad=$gbad
    total=$(( total > bad + skip ? total : bad + skip ))
  fi
  passed=$((passed + total - bad - skip)); failed=$((failed + bad)); skipped=$((skipped + skip))
fi
for log in "$logs/layers.log" "$logs/page.log" "$logs/e2e.log"; do
  [[ -f "$log" ]] || continue
  # The end-to-end suite runs once per build, so every summary counts.
  p=$(awk '/^# pass [0-9]+/ {n += $3} END {print n + 0}' "$log"); f=$(awk '/^# fail [0-9]+/ {n += $3} END {print n + 0}' "$log")
  s=$(awk '/^# skipped [0-9]+/ {n += $3} END {print n + 0}' "$log")
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0})); skipped=$((skipped + ${s:-0}))
done
echo "$passed passed, $failed failed, $skipped skipped"
