# SPDX-License-Identifier: MIT
# Interleaved timing rounds for the bench scripts that compare builds
# (compare_builds.sh, floor.sh); sourced, not run.
#
# The caller fills `rows` (the names, in order) and `cmd` (an associative
# array: each row's command, which takes the number of timed calls as its
# next argument and prints "<ns per pricing> <bits of the sum>"), and if a
# command takes more arguments after that number, `after` (the same), then
# calls
#   time_rounds ROUNDS CPU
# Each command runs once untimed (the first run creates a Wine prefix, warms
# the caches), then every row once per round, pinned to CPU, 5 calls each.
# Leaves the medians' inputs in `times[row]` (space-separated) and the sum's
# bits in `bits[row]`; rounds_as_python prints both as Python dicts,
# `times` and `bits`, for the script's report.
declare -A after times bits

time_rounds() {
  local rounds=$1 cpu=$2 row r ns sum
  for row in "${rows[@]}"; do ${cmd[$row]} 1 ${after[$row]:-} >/dev/null; done
  for ((r = 0; r < rounds; r++)); do
    for row in "${rows[@]}"; do
      # Programs under Wine end their lines with \r\n.
      read -r ns sum < <(taskset -c "$cpu" ${cmd[$row]} 5 ${after[$row]:-} | tr -d "\r")
      times[$row]+="$ns "
      bits[$row]=$sum
    done
  done
}

rounds_as_python() {
  local row
  printf 'times = {'
  for row in "${rows[@]}"; do printf '"%s": [%s], ' "$row" "$(echo ${times[$row]} | tr ' ' ',')"; done
  printf '}\nbits = {'
  for row in "${rows[@]}"; do printf '"%s": "%s", ' "$row" "${bits[$row]}"; done
  printf '}\n'
}
