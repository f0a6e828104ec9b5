#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What bsc_testsum costs apart from exp and log: each build timed as it is
# and with the stand-in exp and log (src/libm/libm.h: the lane forms give
# x / 2), in interleaved rounds on one CPU, against the Linux library (glibc's
# exp and log). Builds: the own-libm variants called directly (pairs, the
# SSE2 baseline, and the widest this processor runs;
# bench/testsum_variant_timer.cpp), the pairs also with the module's forms
# of exp and log and its groups priced again (the module's operations as
# native code, as built only), and the WebAssembly module under each Node.js
# given (default: the node on PATH).
#
#   bench/floor.sh [--rounds N] [--cpu C] [--node PATH]...
#
# Prints the medians, each one's ratio to the Linux library, and for each
# build the share of its time that exp and log take (1 - stand-in / as
# built). The stand-in builds' sums differ from the library's: they are not
# bsc_testsum. Builds: build/system (preset system), build/bench (preset
# bench: the variant timers), build/wasm (preset wasm) and the stand-in
# module in build/floor/wasm.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source bench/rounds.sh

rounds=9
cpu=2
nodes=()
usage="usage: bench/floor.sh [--rounds N] [--cpu C] [--node NODE]..."
source bench/args.sh
while (($#)); do
  case "$1" in
    --rounds) option_value "$1" "$@"; whole "$1" "$2"; rounds="$2"; shift 2 ;;
    --cpu) option_value "$1" "$@"; whole "$1" "$2" 0; cpu="$2"; shift 2 ;;
    --node) option_value "$1" "$@"; nodes+=("$(realpath "$2")"); shift 2 ;;
    *) usage_error "unknown argument: $1" ;;
  esac
done
((${#nodes[@]})) || nodes=("$(command -v node)")

zq_need "${ZQ_BASE_PACKAGES[@]}" libbenchmark-dev pkgconf util-linux
out=build/floor
mkdir -p "$out"

cmake --preset system >/dev/null
cmake --build --preset system --target zelquant >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench --target zelquant_variant_timer zelquant_variant_timer_stand_in \
  zelquant_variant_timer_module_forms >/dev/null
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target zelquant >/dev/null
# The stand-in module: the wasm preset's toolchain and build type, the module
# alone.
cmake -S . -B "$out/wasm" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  -DCMAKE_BUILD_TYPE=Release -DZELQUANT_BUILD_TESTS=OFF -DZELQUANT_BUILD_EXAMPLES=OFF \
  -DCMAKE_CXX_FLAGS=-DZQ_STAND_IN_EXP_LOG >/dev/null
cmake --build "$out/wasm" --target zelquant >/dev/null
cc -O2 -Iinclude bench/testsum_timer.c -o "$out/testsum_timer" ${CMAKE_DL_LIBS:--ldl}

# The widest variant this processor runs (as bsc_testsum picks it).
widest=""
for v in avx512 avx2; do
  if build/bench/bin/zelquant_variant_timer "$v" 1 >/dev/null 2>&1; then widest=$v; break; fi
done

declare -A cmd
rows=(linux)
cmd[linux]="$out/testsum_timer $(realpath build/system/lib/libzelquant.so.1)"
for v in pairs $widest; do
  cmd["own $v"]="build/bench/bin/zelquant_variant_timer $v"
  cmd["own $v stand-in"]="build/bench/bin/zelquant_variant_timer_stand_in $v"
  rows+=("own $v" "own $v stand-in")
done
cmd["own pairs, module's forms"]="build/bench/bin/zelquant_variant_timer_module_forms pairs"
rows+=("own pairs, module's forms")
for node in "${nodes[@]}"; do
  version=$("$node" --version)
  # V8's optimising tier from the start, as bench/compare_builds.sh runs it.
  cmd["wasm $version"]="$node --no-liftoff bench/testsum_timer.mjs $(realpath build/wasm/zelquant.wasm)"
  cmd["wasm $version stand-in"]="$node --no-liftoff bench/testsum_timer.mjs $(realpath "$out/wasm/zelquant.wasm")"
  rows+=("wasm $version" "wasm $version stand-in")
done

time_rounds "$rounds" "$cpu"

/usr/bin/python3 - "$rounds" <<PY
import statistics, sys
$(rounds_as_python)
median = {name: statistics.median(t) for name, t in times.items()}
base = median["linux"]
print(f"{sys.argv[1]} interleaved rounds, median of 5 calls of 20001 pricings each")
print()
print("| Build | ns per pricing (median) | × Linux | exp and log's share | sum |")
print("|---|---:|---:|---:|---|")
for name in times:
    share = ""
    if name + " stand-in" in median:
        share = f"{1 - median[name + ' stand-in'] / median[name]:.0%}"
    print(f"| {name} | {median[name]:.2f} | {median[name] / base:.2f} | {share} | {bits[name]} |")
PY
