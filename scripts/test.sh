#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: C++ units and command
# tests under the sanitizers, the page's unit tests, and the end-to-end tests
# of the real program under a virtual display.
#
# A failed build ends the run (there is nothing to test); a failed runner
# does not: every runner runs, so a fault in one never hides the results of
# the others, and the closing line counts them all. The exit status is
# non-zero when any runner failed.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
scripts/setup.sh
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# Runs one runner with its output also in $logs/NAME.log and keeps its exit
# status in $logs/NAME.status; never fails itself.
run() {
  local name=$1 status=0
  shift
  "$@" | tee "$logs/$name.log" || status=$?
  echo "$status" >"$logs/$name.status"
}

# The seconds each step took, said at the end beside the counts: where the
# run's time goes, for whoever makes it shorter.
timings=()
timed() {
  local name=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  timings+=("$name $((SECONDS - started)) s")
  return "$status"
}

timed "debug build" scripts/build.sh debug
# Beside the release build, which nothing of theirs needs: the layer check,
# which reads what the compiler resolved and what the debug build linked
# (its own tests show it failing on copies of src/ with one bad include
# each), and the page's unit tests. Not beside the C++ tests: beside those
# races they slowed them by half and took four times as long themselves.
# Their output follows the build's, each runner's whole.
beside() {
  local name=$1 started=$SECONDS
  shift
  run "$name" "$@" >"$logs/$name.out" 2>&1
  echo "$name $((SECONDS - started)) s" >>"$logs/beside.times"
}
# The tests that need the built programs run after the release build: the
# test of the drivers' libraries reads both builds' programs, and the test
# of the end-to-end runner's folders runs that runner.
after_build=(tests/layers/driver-links.test.mjs tests/layers/e2e-folders.test.mjs)
layer_tests=()
for file in tests/layers/*.test.mjs; do [[ " ${after_build[*]} " == *" $file "* ]] || layer_tests+=("$file"); done
side=()
beside layer-check scripts/check-layers.sh &
side+=($!)
beside layers node --test "${layer_tests[@]}" &
side+=($!)
if compgen -G "tests/page/*.test.mjs" >/dev/null; then
  beside page npm test --silent &
  side+=($!)
fi
built=0
# Without the benchmark helpers, which no test runs (an eighth of the
# release build's processor time).
timed "release build" env VT_BUILD_BENCH=OFF scripts/build.sh release || built=$?
wait "${side[@]}" || true
for name in layer-check layers page; do
  [[ -f "$logs/$name.out" ]] || continue
  echo "== $name"
  cat "$logs/$name.out"
done
[[ -f "$logs/beside.times" ]] && while read -r line; do timings+=("$line (beside the release build)"); done <"$logs/beside.times"
(( built == 0 )) || { echo "tests: the release build failed" >&2; exit "$built"; }
echo "== built programs"
timed "built programs" run built node --test "${after_build[@]}"

echo "== C++ tests"
# A few processes of the one test binary (see tests/cpp/CMakeLists.txt); each
# writes its GoogleTest results to gtest-results/, counted below. Two more
# entries than processors: many entries wait on the driver processes they
# start, and on two cores that each ran a busy loop four entries at once did
# the step in less time than two.
rm -rf build-debug/gtest-results
timed "C++ tests" run cpp env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-debug --output-on-failure -j "$(( $(nproc) + 2 ))"
if [[ -x tests/e2e/run.sh ]]; then
  echo "== end-to-end tests"
  timed "end-to-end tests" run e2e tests/e2e/run.sh
fi

# One closing line over every runner: tests passed, failed and skipped.
passed=0 failed=0 skipped=0
# Adds one runner's counts; a runner that failed without a failed test to
# show for it (a crash, a worker that died, a check with no tests of its
# own) counts as one failure, so the closing line never reads as clean.
count() {
  local name=$1 p=$2 f=$3 s=$4 status
  status=$(cat "$logs/$name.status" 2>/dev/null || echo 1)
  if [[ $status != 0 ]] && (( f == 0 )); then
    echo "tests: the $name runner failed (exit $status) with no failed test counted" >&2
    f=1
  fi
  passed=$((passed + p)); failed=$((failed + f)); skipped=$((skipped + s))
}
if [[ -f "$logs/cpp.log" ]]; then
  total=0 bad=0 skip=0
  if line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/cpp.log" | tail -1); then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line"); bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  fi
  # An entry ctest did not run counts as skipped (its list says "(Skipped)").
  skip=$(grep -cE '^\s*[0-9]+ - .*\(Skipped\)' "$logs/cpp.log" || true)
  grep -E '^\s*[0-9]+ - .*\(Skipped\)' "$logs/cpp.log" | sed -E 's/^\s*[0-9]+ - (.*) \(Skipped\)/C++ ctest entry \1: not run by ctest/' >>"$logs/cpp.skips" || true
  if compgen -G "build-debug/gtest-results/*.json" >/dev/null; then
    # Count GoogleTest's tests, not ctest's entries; an entry that failed
    # without writing its results (a crash) still counts as one failure. A
    # test that called GTEST_SKIP has the result "SKIPPED"; those add to the
    # entries ctest skipped, whose tests wrote no results.
    # Each skip is named with its reason (tests/cpp/support/skip_reasons.h
    # keeps it in "skip_reason"), and so is each test that passed with some
    # of its cases skipped (a volume kind whose tool is missing).
    read -r gtotal gbad gskip < <(skips="$logs/cpp.skips" node -e 'let t = 0, f = 0, s = 0; const named = [];
      for (const file of process.argv.slice(1)) {
        const r = JSON.parse(require("fs").readFileSync(file, "utf8")); t += r.tests; f += r.failures + r.errors;
        for (const suite of r.testsuites || []) for (const c of suite.testsuite || []) {
          const name = `${suite.name}.${c.name}`, why = c.skip_reason || "no reason given";
          if (c.result === "SKIPPED") { s += 1; named.push(`C++ ${name}: ${why}`); }
          else if (c.skip_reason && !c.failures) named.push(`C++ ${name} (passed, some cases skipped): ${why}`);
        }
      }
      require("fs").appendFileSync(process.env.skips, named.map((line) => line + "\n").join(""));
      console.log(t, f, s);' build-debug/gtest-results/*.json)
    (( gbad > bad )) && bad=$gbad
    total=$(( gtotal + skip )); skip=$(( skip + gskip ))
    total=$(( total > bad + skip ? total : bad + skip ))
  fi
  count cpp $((total - bad - skip)) "$bad" "$skip"
fi
[[ -f "$logs/layer-check.log" ]] && count layer-check 0 0 0
for name in layers built page e2e; do
  log="$logs/$name.log"
  [[ -f "$log" ]] || continue
  # The end-to-end suite runs once per build, so every summary counts.
  p=$(awk '/^# pass [0-9]+/ {n += $3} END {print n + 0}' "$log"); f=$(awk '/^# fail [0-9]+/ {n += $3} END {print n + 0}' "$log")
  s=$(awk '/^# skipped [0-9]+/ {n += $3} END {print n + 0}' "$log")
  count "$name" "${p:-0}" "${f:-0}" "${s:-0}"
  # Each "# SKIP" with its test, its file where the log names it, and why.
  awk -v runner="$name" '
    /^== e2e with / { file = $0; sub(/^== e2e with /, "", file) }
    /^# Subtest: .*\.m?js$/ { file = substr($0, 13) }
    /^ *ok [0-9]+ - .* # SKIP/ {
      line = $0; sub(/^ *ok [0-9]+ - /, "", line); at = index(line, " # SKIP")
      why = substr(line, at + 7); sub(/^ +/, "", why)
      print runner (file == "" ? "" : " " file) ": " substr(line, 1, at - 1) ": " (why == "" ? "no reason given" : why)
    }' "$log" >>"$logs/$name.skips"
done
# Every skip by name, so a summary never reads as whole while a runner
# tested less than it should.
if compgen -G "$logs/*.skips" >/dev/null && [[ -n $(cat "$logs"/*.skips) ]]; then
  echo "skipped:"
  cat "$logs"/*.skips | sed 's/^/  /'
fi
printf 'time: %s; the whole run %s s\n' "$(printf '%s, ' "${timings[@]}" | sed 's/, $//')" "$SECONDS"
echo "$passed passed, $failed failed, $skipped skipped"
(( failed == 0 ))
