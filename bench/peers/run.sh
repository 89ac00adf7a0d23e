#!/usr/bin/env bash
# Launch to finished tree, Vantorel against the graphical disk-usage peers
# installed by `scripts/setup.sh --bench`: each program is started with the
# folder on its command line, the same way, under one virtual display of
# 1600x1000 and one session bus, on a warm cache. vt-bench-launch-watch
# (launch_watch.cpp) times the first frame and "finished" (the screen's
# pixels then stand still for 2 s), the longest pause between two repaints
# before that, the resident memory of the program's whole process tree at
# that moment, and the processor use of the tree over the next 10 s of idle
# window. Runs are interleaved (run 1 of every program, then run 2, ...),
# after one unrecorded warm-up launch of each. Besides the three folders,
# Vantorel's start page (no folder) is watched for its idle use.
#
#   bench/peers/run.sh                    # 5 runs on the three folders
#   bench/peers/run.sh --runs 3 --folders usr  # fewer runs, only /usr/share
#   bench/peers/run.sh --tools vantorel   # only some programs
#   bench/peers/run.sh --tools "vantorel before=/tmp/old/vantorel"
#                                         # this build against another one
#   bench/peers/run.sh --reduced-motion   # the desktop asks for reduced motion
#   bench/peers/run.sh --busy 1           # beside a busy loop on one core
#
# --reduced-motion writes the desktop's reduced-motion setting into every
# program's home: GTK's gtk-enable-animations=0 (which WebKit hands the page
# as prefers-reduced-motion) and KDE's AnimationDurationFactor=0. --busy N
# keeps N shell loops spinning for the whole run. With VT_PEERS_FRAMES=DIR
# in the environment every recorded launch keeps its changed screens under
# DIR/FOLDER-PROGRAM-RUN/ (launch_watch.cpp's --frames).
#
# A NAME=PATH entry of --tools is another build of the program (its decoder
# beside it), launched as ours is and reported as NAME: a change measured
# against the build before it, run for run under the same load.
#
# Folders: "usr" = /usr/share; "100k" = 100,000 files in 10,000 folders;
# "1m" = 1,000,000 files in 100,000 folders (both generated once under
# ${TMPDIR:-/tmp} by bench/tree.sh, the 1m tree shared with bench/scan).
# Raw results (one JSON line per launch, with the load average before it)
# go to ${TMPDIR:-/tmp}/vt-bench-peers.jsonl (or --out FILE); the summary
# table to stdout (bench/peers/summary.py FILE... prints it again).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs=5
out="${TMPDIR:-/tmp}/vt-bench-peers.jsonl"
nostart=
reduced=
busy=0
folders="usr 100k 1m"
tools="vantorel qdirstat baobab filelight"
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --folders) folders="$2"; shift 2 ;;
    --tools) tools="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --no-start) nostart=1; shift ;;
    --reduced-motion) reduced=1; shift ;;
    --busy) busy="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--folders 'usr 100k 1m'] [--tools 'vantorel qdirstat baobab filelight NAME=PATH'] [--out FILE] [--no-start] [--reduced-motion] [--busy N]" >&2; exit 2 ;;
  esac
done
tmp="${TMPDIR:-/tmp}"

if [[ -z "${VT_PEERS_INSIDE:-}" ]]; then
  "$top/scripts/build.sh" release >/dev/null
  for f in $folders; do
    case "$f" in
      100k) "$top/bench/tree.sh" "$tmp/vt-bench-tree-100000-10000" "$tmp/vt-bench-tree-100000-10000/root" 100000 10000 ;;
      1m) "$top/bench/tree.sh" "$tmp/vt-bench-tree-1000000-100000" "$tmp/vt-bench-tree-1000000-100000/root" 1000000 100000 ;;
    esac
  done
  : >"$out"
  VT_PEERS_INSIDE=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    "$0" --runs "$runs" --folders "$folders" --tools "$tools" --out "$out" ${nostart:+--no-start} \
    ${reduced:+--reduced-motion} --busy "$busy"
fi

watch="$top/build/vt-bench-launch-watch"
folder_path() {
  case "$1" in
    usr) echo /usr/share ;;
    100k) echo "$tmp/vt-bench-tree-100000-10000/root" ;;
    1m) echo "$tmp/vt-bench-tree-1000000-100000/root" ;;
  esac
}
command_of() {
  case "$1" in
    vantorel) echo "$top/build/vantorel" ;;
    *=*) [[ -x "${1#*=}" ]] && echo "${1#*=}" || true ;;
    *) command -v "$1" || true ;;
  esac
}
name_of() { echo "${1%%=*}"; }

# One home per program for the whole run: first-use set-up happens in the
# warm-up launch, as for a user who has started the program before.
homes="$(mktemp -d "$tmp/vt-bench-peers-homes.XXXXXX")"
spinners=()
cleanup() {
  for p in "${spinners[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$homes"
}
trap cleanup EXIT
for ((b = 0; b < busy; b++)); do
  sh -c 'while :; do :; done' &
  spinners+=("$!")
done
present=()
for t in $tools; do
  if [[ -z "$(command_of "$t")" ]]; then echo "bench: $t is not installed (scripts/setup.sh --bench); left out" >&2; continue; fi
  present+=("$t")
  mkdir -p -m 700 "$homes/$(name_of "$t")"/{config,data,cache,run}
  # A returning user: Vantorel's first-start tip does not cover the window.
  if [[ "$t" == vantorel || "$t" == *=* ]]; then
    mkdir -p "$homes/$(name_of "$t")/config/vantorel"
    echo '{"tips_dismissed": true}' >"$homes/$(name_of "$t")/config/vantorel/settings.json"
  fi
  if [[ -n "$reduced" ]]; then
    mkdir -p "$homes/$(name_of "$t")/config/gtk-3.0"
    printf '[Settings]\ngtk-enable-animations=0\n' >"$homes/$(name_of "$t")/config/gtk-3.0/settings.ini"
    printf '[KDE]\nAnimationDurationFactor=0\n' >"$homes/$(name_of "$t")/config/kdeglobals"
  fi
done

launch() {  # launch TOOL FOLDER-KEY RUN [FOLDER]
  local t="$1" key="$2" run="$3" dir="${4:-}"
  local load line name h
  name="$(name_of "$t")"
  h="$homes/$name"
  load="$(cut -d' ' -f1 /proc/loadavg)"
  local keep=()
  if [[ -n "${VT_PEERS_FRAMES:-}" && "$run" != warm ]]; then
    keep=(--frames "$VT_PEERS_FRAMES/$key-$name-$run")
    mkdir -p "${keep[1]}"
  fi
  line="$(env HOME="$h" XDG_CONFIG_HOME="$h/config" XDG_DATA_HOME="$h/data" \
      XDG_CACHE_HOME="$h/cache" XDG_RUNTIME_DIR="$h/run" \
      "$watch" "${keep[@]}" -- "$(command_of "$t")" ${dir:+"$dir"} 2>/dev/null || true)"
  [[ -n "$line" ]] || line='{"finished":false}'
  [[ "$run" == warm ]] && return 0
  echo "{\"tool\":\"$name\",\"folder\":\"$key\",\"run\":$run,\"load\":$load,\"result\":$line}" >>"$out"
  echo "bench: $key $name run $run (load $load): $line" >&2
}

echo "bench: nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg); reduced motion ${reduced:-off}; busy loops $busy" >&2
for key in $folders; do
  dir="$(folder_path "$key")"
  du -s "$dir" >/dev/null 2>&1 || true   # warm the cache
  for t in "${present[@]}"; do launch "$t" "$key" warm "$dir"; done
  for ((r = 1; r <= runs; r++)); do
    for t in "${present[@]}"; do launch "$t" "$key" "$r" "$dir"; done
  done
done
if [[ -z "$nostart" && " ${present[*]} " == *" vantorel "* ]]; then
  for ((r = 1; r <= runs; r++)); do launch vantorel start "$r"; done
fi

python3 "$top/bench/peers/summary.py" "$out"
