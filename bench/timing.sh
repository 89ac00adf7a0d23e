# Wall and processor time of commands on a warm cache, for the benchmarks'
# scripts (sourced, not run). Uses hyperfine where it is installed
# (scripts/setup.sh --bench); without it, a plain loop: 2 warm-up runs of
# each, then the commands in turn, run by run, so a change in the machine's
# load falls on all of them alike. Either way it writes hyperfine's CSV
# columns (command,mean,stddev,median,user,system,min,max), one row a name.
#   time_commands CSV RUNS NAME COMMAND [NAME COMMAND ...]
# Each COMMAND is a shell command line.

time_commands() {
  local csv="$1" runs="$2"
  shift 2
  local -a names=() cmds=()
  while (($#)); do names+=("$1"); cmds+=("$2"); shift 2; done
  if command -v hyperfine >/dev/null; then
    local -a args=()
    local i
    for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
    hyperfine --style basic --warmup 2 --runs "$runs" --export-csv "$csv" "${args[@]}" >/dev/null
    return
  fi
  local samples i r name
  samples="$(mktemp)"
  for i in "${!names[@]}"; do for _ in 1 2; do bash -c "${cmds[$i]}" >/dev/null; done; done
  local TIMEFORMAT='%R %U %S'
  for ((r = 0; r < runs; r++)); do
    for i in "${!names[@]}"; do
      printf '%s\t%s\n' "${names[$i]}" "$({ time bash -c "${cmds[$i]}" >/dev/null; } 2>&1)" >>"$samples"
    done
  done
  {
    echo "command,mean,stddev,median,user,system,min,max"
    for name in "${names[@]}"; do
      awk -F'\t' -v n="$name" '$1 == n {print $2}' "$samples" | sort -g | awk -v n="$name" '
        {w[NR] = $1; s += $1; q += $1 * $1; u += $2; y += $3}
        END {m = s / NR; v = NR > 1 ? (q - NR * m * m) / (NR - 1) : 0; if (v < 0) v = 0
             med = NR % 2 ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2
             printf "%s,%f,%f,%f,%f,%f,%f,%f\n", n, m, sqrt(v), med, u / NR, y / NR, w[1], w[NR]}'
    done
  } >"$csv"
  rm -f "$samples"
}
