#!/usr/bin/env bash
# One duplicate search through the headless driver, as dup_client.py runs
# it (start, poll "get_dup_stats" every 10 ms until phase 4, read every
# result page), for hyperfine: without Python, whose start alone takes
# about half a second on the benchmark machine and would be timed as ours.
# The driver's answers go to a file, which bash reads a block at a time (a
# pipe it reads a byte at a time, slower than the search for the result pages).
#   dup_time.sh DRIVER ROOT
set -euo pipefail
driver="$1" root="$2"
[[ "$root" != *[\"\\]* ]] || { echo "dup_time.sh: the root must not hold quotes or backslashes" >&2; exit 2; }
work="$(mktemp -d "${TMPDIR:-/tmp}/vt-dup-time.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-$work/config}"
mkfifo "$work/in"
: >"$work/out"
"$driver" <"$work/in" >"$work/out" &
pid=$!
exec {to}>"$work/in" {from}<"$work/out"
id=0 reply=
pause() { read -rt 0.002 -u "$hold" || true; }
exec {hold}<> <(:)
call() {  # call CMD ARGS-JSON: the reply line of this call in $reply
  id=$((id + 1))
  printf '{"id":%d,"cmd":"%s","args":%s}\n' "$id" "$1" "$2" >&"$to"
  local part acc=
  for (( ; ; )); do
    if IFS= read -r part <&"$from"; then
      reply="$acc$part" acc=
      [[ "$reply" == "{\"id\":$id,"* ]] || continue
      [[ "$reply" == *'"success":true'* ]] || { echo "dup_time.sh: $1: $reply" >&2; exit 1; }
      return 0
    fi
    acc+="$part"
    kill -0 "$pid" 2>/dev/null || { echo "dup_time.sh: the driver ended early" >&2; exit 1; }
    pause
  done
}
call find_duplicates "{\"path\":\"$root\"}"
while call get_dup_stats '{}'; [[ "$reply" != *'"phase":4,'* ]]; do read -rt 0.01 -u "$hold" || true; done
offset=0
while call get_dup_result "{\"offset\":$offset,\"limit\":500}"; [[ "$reply" == *'"hasMore":true'* ]]; do offset=$((offset + 500)); done
exec {to}>&-
wait "$pid"
