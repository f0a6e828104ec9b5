#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the own exp and log against those of an earlier revision, in one
# benchmark binary, pinned to one CPU, the benchmarks interleaved at random
# over repetitions (timings on a shared or frequency-scaling machine drift;
# what is compared is measured side by side).
#
#   bench/own_libm_compare.sh [revision] [cpu] [repetitions] [second revision]
#
# The revision defaults to 29416ee, the last one with the faithful (not
# correctly rounded) own exp and log. A second revision (main, say) is timed
# in the same run too. Prints the medians, then each one's ratio to the
# earlier revision's: own_* are the functions as callers get them (the fma
# fast paths on a processor with fma), own_sse2_* the baseline fast paths;
# second_fma_* and second_* the same of the second revision (second_fma_*
# where it has the fma paths), own_exp_pair and second_exp_pair the pair of
# exps that bsc takes.
#
# With ZQ_ROUNDS=n set, it then times exp's throughput on the pricing range
# against the earlier revision's in n short rounds more (5 interleaved
# repetitions each) and prints the spread of the ratios: on a shared virtual
# machine the ratio moves with what the neighbours run, and one run's median
# shows only the state of its own 40 seconds.
# Needs libbenchmark-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: bench/own_libm_compare.sh [revision] [cpu] [repetitions] [second revision]"
source bench/args.sh
(($# <= 4)) || usage_error "takes at most four arguments, not $#"
rev=${1:-29416ee}
cpu=${2:-1}
reps=${3:-10}
second=${4:-}
whole cpu "$cpu" 0
whole repetitions "$reps"
for r in "$rev" ${second:+"$second"}; do
  git rev-parse --verify --quiet "$r^{commit}" >/dev/null || usage_error "no such revision: $r"
done
out=build/own-libm-compare
rm -rf "$out"
# copy REVISION DIR NAMESPACE: the revision's own_* kernels, renamed.
copy() {
  mkdir -p "$out/$2"
  for f in $(git ls-tree --name-only "$1" src/kernels/ | grep '/own_'); do
    git show "$1:$f" | sed "s/zq::own/zq::$3/g" > "$out/$2/$(basename "$f")"
  done
}
copy "$rev" baseline baseline_own
defines=(-DZQ_BENCH_BASELINE)
if [ -n "$second" ]; then
  copy "$second" second second_own
  defines+=(-DZQ_BENCH_SECOND)
fi
# The kernels' settings (src/kernel_flags.json) of a native build.
read -r -a flags < <(python3 -c 'import json; f = json.load(open("src/kernel_flags.json")); print(" ".join(f["options"] + f["native"]))')
c++ -std=c++17 -O3 -DNDEBUG "${flags[@]}" "${defines[@]}" \
  -Isrc -I"$out" bench/own_libm_bench.cpp -o "$out/own_libm_compare" \
  -lbenchmark_main -lbenchmark -lpthread
taskset -c "$cpu" "$out/own_libm_compare" --benchmark_filter='own|baseline|second' \
  --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '_median' | tee "$out/medians.txt"
echo
echo "ratio to $rev (median CPU time):"
sed -E 's/^BM_([A-Za-z]+)<([a-z0-9_]+), ([a-z_]+)>_median +[0-9.]+ ns +([0-9.]+) ns.*/\1 \2 \3 \4/' "$out/medians.txt" |
  awk '$2 ~ /^baseline_/ { fn = $2; sub(/^baseline_/, "", fn); base[$1 " " fn " " $3] = $4 }
       { rows[NR] = $0 }
       END {
         for (i = 1; i <= NR; ++i) {
           split(rows[i], f, " ")
           if (f[2] ~ /^baseline_/ || f[2] ~ /lanes/) continue
           fn = f[2]; sub(/^(own_sse2_|own_|second_fma_|second_)/, "", fn)
           key = f[1] " " fn " " f[3]
           if (key in base) printf "  %-10s %-14s %-14s %8.0f ns  %.3f\n", f[1], f[2], f[3], f[4], f[4] / base[key]
         }
       }' | sort
rounds=${ZQ_ROUNDS:-0}
if [ "$rounds" -gt 0 ]; then
  echo
  echo "exp throughput on exp_args, ratio to $rev in $rounds rounds (min, quartiles, max):"
  for _ in $(seq "$rounds"); do
    taskset -c "$cpu" "$out/own_libm_compare" \
      --benchmark_filter='BM_Throughput<(own|baseline)_exp, exp_args>' \
      --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
      --benchmark_min_time=0.05 --benchmark_report_aggregates_only=true 2>/dev/null |
      awk '/_median/ { cpu[$1 ~ /baseline_/ ? "old" : "new"] = $5 }
           END { printf "%.3f\n", cpu["new"] / cpu["old"] }'
  done | sort -n |
    awk '{ v[NR] = $1; if ($1 > 1.15) ++over }
         END { printf "  %.3f  %.3f  %.3f  %.3f  %.3f   above 1.15 in %d of %d\n",
                      v[1], v[int((NR + 3) / 4)], v[int((NR + 1) / 2)], v[int((3 * NR + 3) / 4)], v[NR], over, NR }'
fi
