#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bsc_testsum per pricing for every pass count n from 0 to 64, in the
# library with its own exp and log (preset release) and the one with
# glibc's (preset system, -DZELQUANT_LIBM=system), both loaded into one
# timing program (bench/testsum_sweep.c) and timed in interleaved rounds,
# pinned to one CPU. Prints each n's medians and their ratio, and the
# largest ratio: the own build's time over glibc's, which must stay at most 1
# for every n (no count that is slow for its size).
#
#   bench/testsum_sweep.sh [--rounds N] [--cpu C] [--max-n N]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

rounds=31
cpu=2
max_n=64
usage="usage: bench/testsum_sweep.sh [--rounds N] [--cpu C] [--max-n N]"
source bench/args.sh
while (($#)); do
  case "$1" in
    --rounds) option_value "$1" "$@"; whole "$1" "$2"; rounds="$2"; shift 2 ;;
    --cpu) option_value "$1" "$@"; whole "$1" "$2" 0; cpu="$2"; shift 2 ;;
    --max-n) option_value "$1" "$@"; whole "$1" "$2" 0; max_n="$2"; shift 2 ;;
    *) usage_error "unknown argument: $1" ;;
  esac
done

zq_need "${ZQ_BASE_PACKAGES[@]}" util-linux
for preset in release system; do
  if [[ ! -e build/$preset/lib/libzelquant.so.1 ]]; then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target zelquant >/dev/null
  fi
done
out=build/compare
mkdir -p "$out"
cc -O2 -Iinclude bench/testsum_sweep.c -o "$out/testsum_sweep" ${CMAKE_DL_LIBS:--ldl}
echo "CPU:$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-); A = glibc's exp and log" \
  "(build/system), B = own (build/release)"
taskset -c "$cpu" "$out/testsum_sweep" "$(realpath build/system/lib/libzelquant.so.1)" \
  "$(realpath build/release/lib/libzelquant.so.1)" "$rounds" "$max_n"
