#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the own exp and log against those of an earlier revision, in one
# benchmark binary, pinned to one CPU, the benchmarks interleaved at random
# over repetitions (timings on a shared or frequency-scaling machine drift;
# what is compared is measured side by side).
#
#   bench/own_libm_compare.sh [revision] [cpu] [repetitions]
#
# The revision defaults to 29416ee, the last one with the faithful (not
# correctly rounded) own exp and log. Needs libbenchmark-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-29416ee}
cpu=${2:-1}
reps=${3:-10}
out=build/own-libm-compare
rm -rf "$out"
mkdir -p "$out/baseline"
for f in $(git ls-tree --name-only "$rev" src/kernels/ | grep '/own_'); do
  git show "$rev:$f" | sed 's/zq::own/zq::baseline_own/g' > "$out/baseline/$(basename "$f")"
done
c++ -std=c++17 -O3 -DNDEBUG -ffp-contract=off -frounding-math -DZQ_BENCH_BASELINE \
  -Isrc/kernels -I"$out" bench/own_libm_bench.cpp -o "$out/own_libm_compare" \
  -lbenchmark_main -lbenchmark -lpthread
taskset -c "$cpu" "$out/own_libm_compare" --benchmark_filter='own|baseline' \
  --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '_median'
