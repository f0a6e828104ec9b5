#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The C array kernel (zq::kernel::bsc_array) against the fast-math reference
# per option, by array length, on the current kernels and on those of an
# earlier commit (default 47a50c7, before the arrays' smaller last groups):
# bench/array_timer.cpp built against each, the two programs run in turn in
# every round, pinned to one CPU, each timing its kernel and the reference in
# interleaved rounds of its own. Needs an AVX-512 processor (the reference's
# eight lanes).
#
#   bench/arrays_compare.sh [--rounds N] [--cpu C] [--before COMMIT] [N...]
#
# Prints for each length the medians over the rounds of each program's
# ratio (kernel / reference, per option) and of the current kernel's time
# over the earlier one's.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=9
cpu=5
before=47a50c7
lengths=()
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --before) before="$2"; shift 2 ;;
    *) lengths+=("$1"); shift ;;
  esac
done
((${#lengths[@]})) || lengths=(1 2 7 8 31 32 33 100 1000 1000000)

src="$PWD/build/arrays-before/$before"
rm -rf "$src" && mkdir -p "$src"
git archive "$before" src | tar -x -C "$src"
cmake --preset bench -DZQ_BENCH_BEFORE_SRC="$src/src" >/dev/null
cmake --build --preset bench --target zelquant_array_timer zelquant_array_timer_before >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((r = 0; r < rounds; r++)); do
  for prog in zelquant_array_timer zelquant_array_timer_before; do
    taskset -c "$cpu" "build/bench/bin/$prog" 5 "${lengths[@]}" | sed "s/^/$prog /" >>"$out"
  done
done
/usr/bin/python3 - "$out" "$rounds" "$before" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    prog, n, ours, ref, ratio = line.split()
    rows.setdefault(int(n), {}).setdefault(prog, []).append((float(ours), float(ref), float(ratio)))
print(f"{sys.argv[2]} rounds; ns per option, medians; ratios to the fast-math reference (eight lanes)")
print(f"| n | kernel, ns | reference, ns | × reference | {sys.argv[3]}: kernel, ns | {sys.argv[3]}: × reference | kernel × {sys.argv[3]}'s |")
print("|---:|---:|---:|---:|---:|---:|---:|")
for n in sorted(rows):
    now, then = rows[n]["zelquant_array_timer"], rows[n]["zelquant_array_timer_before"]
    med = lambda v, i: statistics.median(x[i] for x in v)
    speedup = statistics.median(a[0] / b[0] for a, b in zip(now, then))
    print(f"| {n} | {med(now, 0):.2f} | {med(now, 1):.2f} | {med(now, 2):.2f} | {med(then, 0):.2f} | {med(then, 2):.2f} | {speedup:.2f} |")
PY
