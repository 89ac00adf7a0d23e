#!/usr/bin/env bash
# End-to-end tests of the real program (build/vantorel) under a virtual
# display and a private D-Bus session. The files that drive the shell's own
# code (the window and its stand-in, start-up with a folder, the menus, the
# downloads, the web process ending, the exit paths and signals) run once
# more with the sanitizer build (build-debug/vantorel) when it exists, so
# memory faults there show up too; each says so in its header (below). The
# back end those and the other files call runs under the sanitizers in the
# C++ tests, through the same driver, so their second run would add time
# and no finding. Builds the release program first when it is missing.
#
# Each test file is one job (a program and a file); a few workers take jobs
# from one queue, the longest jobs first (durations.txt), each worker on a virtual display
# of its own, which the X server picks free itself (-displayfd), so runs
# side by side never meet. The number of workers is three quarters of the
# processors (VT_E2E_JOBS sets it): on 8, four workers kept the processors a
# third idle (183 s), six kept them busy (165 s). On two, two workers: a job
# spends most of its time waiting on another process's answer (WebDriver,
# the web process, the X server), and on two cores that each ran a busy loop
# one worker took 2,105 s and 1,071 CPU-s, two workers 1,425 s and 1,178.
#
# Usage: tests/e2e/run.sh [FILE.test.mjs ...]: the files named, else every
# file in tests/e2e/.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$top"
[[ -x build/vantorel ]] || scripts/build.sh release
for tool in Xvfb dbus-run-session WebKitWebDriver xdotool python3 flock; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

# The real xdotool, for the stand-in that takes its place on the jobs' PATH.
real_xdotool=$(command -v xdotool)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

files=("$@")
(( ${#files[@]} )) || files=(tests/e2e/*.test.mjs)

builds=(build/vantorel)
[[ -x build-debug/vantorel ]] && builds+=(build-debug/vantorel)

# The queue: one line per job (a file with one build), the longest first by
# the seconds durations.txt records for it; a job it does not list (a new
# file, or a file with a new build) is taken as long and goes first. Ties go
# by file, then build.
# A file that runs under the sanitizers too has this line, with why.
sanitized="// Runs with the sanitizer build too"
# Seconds a job may take: over five times the longest file's time on a loaded machine.
job_limit=${VT_E2E_JOB_LIMIT:-900}
durations=tests/e2e/durations.txt
[[ -f $durations ]] || durations=/dev/null
n=0
while read -r _ b file; do
  n=$((n + 1))
  printf '%03d %s %s\n' "$n" "$b" "$file"
done < <(
  for file in "${files[@]}"; do
    for b in "${builds[@]}"; do
      if [[ $b == build-debug/* ]] && ! grep -q "^$sanitized" "$file"; then continue; fi
      echo "$file $b"
    done
  done | awk 'FILENAME == ARGV[1] { if ($1 !~ /^#/ && NF == 3) seconds[$1 " " $2] = $3; next }
              { print (($1 " " $2) in seconds ? seconds[$1 " " $2] : 999999), $2, $1 }' "$durations" - |
    sort -k1,1nr -k3,3 -k2,2
) > "$work/queue"
(( n > 0 )) || { echo "e2e: no test files in tests/e2e/" >&2; exit 1; }

# The lock is a file of its own: sed -i puts a new queue file in place, and
# a lock held on the old one would not keep a second worker out.
next_job() {
  flock "$work/queue.lock" sh -c 'head -n 1 "$1"; sed -i 1d "$1"' _ "$work/queue"
}

run_job() {
  local display=$1 id=$2 build=$3 file=$4 log="$work/job-$2.log" started=$SECONDS status=0
  # Every search of the windows also answers one that does not exist
  # (ghost-window/xdotool): the tests hold when a window is gone by the next call.
  local vars=(VT_APP_BINARY="$top/$build" PATH="$top/tests/e2e/ghost-window:$PATH" VT_REAL_XDOTOOL="$real_xdotool")
  # The program leaves through _Exit, so there is nothing for the leak check
  # to see; ubsan.supp says which reports come from outside our code.
  # Their reports go to files of the job's own, added to its log below: the
  # test runner keeps a file's output until the file ends, and a job that
  # never ends would lose them. An abort from a library (handle_abort)
  # reports its stack there too.
  [[ $build == build-debug/* ]] && vars+=(ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:handle_abort=1:log_path=$work/sanitizer-$id
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$top/tests/e2e/ubsan.supp:log_path=$work/sanitizer-$id)
  # A home of the job's own, in place of the caller's: the session bus and
  # the services it starts on demand (the settings store a file chooser
  # writes, the accessibility bus) write there, never into the folders of
  # whoever runs the tests. The tests give each program a home of its own.
  local home="$work/home-$id" dir
  mkdir -m 700 "$home"
  for dir in config data cache state run; do mkdir -m 700 "$home/$dir"; done
  vars+=(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
    XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run")
  echo "== e2e with $build: $file" > "$log"
  # A job that hangs (a program that died under a test still waiting for its
  # window) fails after a time no file comes near, instead of holding the
  # whole run until CI gives up on it.
  timeout --kill-after=30 "$job_limit" env "${vars[@]}" DISPLAY="$display" dbus-run-session -- \
    node --test --test-concurrency=1 "$file" >> "$log" 2>&1 || status=$?
  (( status == 124 || status == 137 )) && echo "e2e: $file with $build did not end within $job_limit s" >> "$log"
  for report in "$work/sanitizer-$id".*; do
    [[ -f $report ]] || continue
    echo "e2e: a sanitizer report of $build ($(basename "$report")):" >> "$log"
    cat "$report" >> "$log"
  done
  local fails
  fails=$(awk '/^# fail [0-9]+/ {n += $3} END {print n + 0}' "$log")
  echo "e2e: $file with $build: $([[ $status == 0 ]] && echo ok || echo "FAILED ($fails failed, exit $status)") in $((SECONDS - started)) s"
  echo "$status" > "$work/job-$id.status"
}

worker() {
  local slot=$1 job number="" xpid
  # Made here, not only by the display's own redirection: the first read
  # below may come before the new process has opened it, and a failed read
  # would end this worker (set -e) with its display left running.
  : >"$work/display.$slot"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1000x24 3>"$work/display.$slot" 2>"$work/xvfb.$slot.log" &
  xpid=$!
  echo "$xpid" > "$work/xvfb.$slot.pid"
  for _ in $(seq 100); do
    number=$(cat "$work/display.$slot"); [[ -n $number ]] && break
    sleep 0.1
  done
  if [[ -z $number ]]; then
    echo "e2e: the virtual display did not start" >&2; cat "$work/xvfb.$slot.log" >&2
    kill "$xpid" 2>/dev/null; return 1
  fi
  while job=$(next_job) && [[ -n $job ]]; do
    # shellcheck disable=SC2086
    run_job ":$number" $job
  done
  kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null || true
}

jobs=$(( $(nproc) * 3 / 4 ))
(( jobs >= 2 )) || jobs=$(( $(nproc) >= 2 ? 2 : 1 ))
jobs=${VT_E2E_JOBS:-$jobs}
pids=()
for ((slot = 0; slot < jobs; slot++)); do worker "$slot" & pids+=($!); done
failed=0
for slot in "${!pids[@]}"; do
  status=0
  wait "${pids[$slot]}" || status=$?
  (( status == 0 )) || { echo "e2e: worker $slot ended with status $status" >&2; failed=1; }
done
# A worker that ended early leaves its display running, and with it this
# script's output open: whoever reads that output would wait for ever.
for file in "$work"/xvfb.*.pid; do
  [[ -f $file ]] && kill "$(cat "$file")" 2>/dev/null || true
done
# A job no worker took (its display never started) counts as failed.
[[ -s $work/queue ]] && { echo "e2e: jobs left undone:" >&2; cat "$work/queue" >&2; failed=1; }

# Every job ran once: a log and a result for each.
logs=("$work"/job-*.log)
if (( ${#logs[@]} != n )); then
  echo "e2e: $n jobs queued, ${#logs[@]} run" >&2
  failed=1
fi

# Every job's whole output, in queue order, for the counts and for reading.
for log in "${logs[@]}"; do
  cat "$log"
  [[ $(cat "${log%.log}.status" 2>/dev/null || echo 1) == 0 ]] || failed=1
done
exit "$failed"
