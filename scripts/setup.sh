#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on a fresh
# Debian 12 machine. Safe to run again: it installs only what is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/.." && pwd)"

mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | sed '/^\s*$/d')
if [[ "${1:-}" == "--bench" ]]; then
  mapfile -t -O "${#wanted[@]}" wanted < <(grep -v '^\s*#' "$here/packages-bench.txt" | sed '/^\s*$/d')
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq nodejs npm
fi

if [[ -f "$top/package.json" ]]; then
  stamp="$top/node_modules/.vantorel-lock"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$top/package-lock.json" "$stamp"; then
    (cd "$top" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$top/package-lock.json" "$stamp"
  fi
fi
