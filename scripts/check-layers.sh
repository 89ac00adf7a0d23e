#!/usr/bin/env bash
# Lists the includes between the layers of src/ and fails on any that points
# up (a lower layer including a higher one), on one engine area including
# another, on GTK/WebKit outside shell/ and on OS headers outside platform/.
# Usage: scripts/check-layers.sh [-v]   (-v prints the include counts by layer)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top/src"

# Lowest first; a file's layer is the longest prefix of its path that matches.
layers=(platform core state ipc engines cmds app shell/model shell driver main.cpp)

layer_of() {
  local path="$1" best="" l
  for l in "${layers[@]}"; do
    if [[ "$path" == "$l" || "$path" == "$l"/* ]] && (( ${#l} > ${#best} )); then best="$l"; fi
  done
  printf '%s' "$best"
}

rank_of() {
  local i
  for i in "${!layers[@]}"; do [[ "${layers[$i]}" == "$1" ]] && { printf '%s' "$i"; return; }; done
  printf '%s' -1
}

# The engine area of a path under engines/ ("scan" for engines/scan/walker.h).
area_of() { local rest="${1#engines/}"; printf '%s' "${rest%%/*}"; }

verbose=0
[[ "${1:-}" == "-v" ]] && verbose=1
bad=0
declare -A counts=()
while IFS= read -r file; do
  from="$(layer_of "$file")"
  if [[ -z "$from" ]]; then
    echo "check-layers: $file lies in no layer" >&2; bad=1; continue
  fi
  from_rank="$(rank_of "$from")"
  while IFS= read -r line; do
    [[ -z "$line" ]] && continue
    num="${line%%:*}"; text="${line#*:}"
    if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target="${BASH_REMATCH[1]}"
      to="$(layer_of "$target")"
      [[ -z "$to" ]] && continue  # a header beside the file, or generated outside the layers
      counts["$from -> $to"]=$(( ${counts["$from -> $to"]:-0} + 1 ))
      to_rank="$(rank_of "$to")"
      if (( to_rank > from_rank )); then
        echo "src/$file:$num: $from includes $to ($target): arrow points up" >&2; bad=1
      elif [[ "$from" == engines && "$to" == engines && "$(area_of "$file")" != "$(area_of "$target")" ]]; then
        echo "src/$file:$num: engines/$(area_of "$file") includes engines/$(area_of "$target") ($target)" >&2; bad=1
      fi
    elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<((gtk|gdk|webkit2|libayatana-appindicator)/[^\>]+)\> ]]; then
      if [[ "$from" != shell ]]; then echo "src/$file:$num: ${BASH_REMATCH[1]} outside shell/" >&2; bad=1; fi
    elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<((sys/[^\>]+)|unistd\.h|fcntl\.h|dirent\.h|pthread\.h|linux/[^\>]+)\> ]]; then
      if [[ "$from" != platform ]]; then echo "src/$file:$num: <${BASH_REMATCH[1]}> outside platform/" >&2; bad=1; fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) | sed 's|^\./||' | sort)

if (( verbose )); then
  for key in "${!counts[@]}"; do printf '%5d  %s\n' "${counts[$key]}" "$key"; done | sort -k2
fi
if (( bad )); then
  echo "check-layers: includes point up; see above" >&2
  exit 1
fi
echo "check-layers: every include points down or stays in its layer"
