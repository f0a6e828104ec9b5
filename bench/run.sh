#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmark suite (preset "bench") and the library with glibc's
# exp and log (preset "system", its library only), checks from the suite's
# binary that the fast-math reference calls glibc's vector exp and log,
# runs the suite with repetitions in random interleaved order on one CPU
# (the library, the glibc build, the fast-math reference and the peers in
# one run), and prints the table of medians and their ratios to the
# reference loop (a pricing's exp, log, sqrt and division work through
# glibc's public functions) and to bsc_testsum.
#
#   bench/run.sh [--reps N] [--cpu C] [--lib path/to/libzelquant.so] [-- benchmark args]
#
# --lib times another build of the library with the same suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

reps=15
cpu=""
lib=""
usage="usage: bench/run.sh [--reps N] [--cpu C] [--lib path/to/libzelquant.so] [-- benchmark args]"
source bench/args.sh
while (($#)); do
  case "$1" in
    --reps) option_value "$1" "$@"; whole "$1" "$2"; reps="$2"; shift 2 ;;
    --cpu) option_value "$1" "$@"; whole "$1" "$2" 0; cpu="$2"; shift 2 ;;
    --lib) option_value "$1" "$@"; [[ -e $2 ]] || usage_error "--lib: no such file: $2"
      lib="$(realpath "$2")"; shift 2 ;;
    --) shift; break ;;
    *) usage_error "unknown argument: $1" ;;
  esac
done

zq_need "${ZQ_BASE_PACKAGES[@]}" libbenchmark-dev libquantlib0-dev pkgconf util-linux
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
cmake --preset system >/dev/null
cmake --build --preset system --target zelquant >/dev/null
system_lib=$(realpath build/system/lib/libzelquant.so.1)
if grep -qw avx512f /proc/cpuinfo; then
  python3 bench/check_libmvec.py build/bench/bin/zelquant_bench
else
  python3 bench/check_libmvec.py build/bench/bin/zelquant_bench --no-avx512
fi

# The least busy CPU unless one is given: the one with the most idle time
# over a short sample.
if [[ -z "$cpu" ]]; then
  cpu=$(python3 - <<'PY'
import time
def idle():
    out = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu":
            out[int(f[0][3:])] = int(f[4]) + int(f[5])
    return out
a = idle(); time.sleep(0.5); b = idle()
print(max(b, key=lambda c: b[c] - a[c]))
PY
)
fi

# Debian's libbenchmark is compiled without NDEBUG, so Google Benchmark warns
# "Library was built as DEBUG". That concerns its own bookkeeping between
# timed batches; the timed loops are this suite's code, built Release (-O3
# -DNDEBUG, preset bench), calling the Release library. The warning is
# replaced by that explanation.
out=build/bench/results.json
env ${lib:+ZELQUANT_LIBRARY="$lib"} ZELQUANT_SYSTEM_LIBRARY="$system_lib" taskset -c "$cpu" build/bench/bin/zelquant_bench \
  --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.05 \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json \
  "$@" 2>&1 >/dev/null | { grep -v "Library was built as DEBUG" || true; } >&2
echo "Suite and library: Release builds (preset bench, $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' build/bench/CMakeCache.txt));" \
     "Google Benchmark's own library: Debian's libbenchmark, timing harness only."
echo
python3 bench/table.py "$out" build/bench/CMakeCache.txt "${lib:-build/bench/lib/libzelquant.so}"
