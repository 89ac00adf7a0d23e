# Sourced by the benchmarks that drive the real window (bench/idle/run.sh,
# bench/page/goals.sh): their one option reader, build and virtual display.
#   window_bench_options DEFAULT_DIR "$@"   sets $dir, builds unless --no-build
#   run_in_window SCRIPT ARGS...            runs a node script against the
#                                           release program under Xvfb
window_bench_options() {
  dir="$1"
  shift
  local build=1
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --dir) dir="$2"; shift 2 ;;
      --no-build) build=0; shift ;;
      *) echo "usage: $0 [--dir PATH] [--no-build]" >&2; exit 2 ;;
    esac
  done
  [[ $build == 1 ]] && "$top/scripts/build.sh" release >/dev/null
  [[ -d "$top/node_modules" ]] || (cd "$top" && npm ci)
}

run_in_window() {
  echo "bench: nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg)"
  VT_APP_BINARY="$top/build/vantorel" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- node "$@"
}
