#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times bsc_testsum off the money in the Linux library (and, where preset own
# has built it, the Linux library with its own exp and log), the 64- and 32-bit
# Windows DLLs and the WebAssembly module on this machine, the DLLs under Wine
# and the module under Node.js, with one timing program (bench/testsum_timer.c)
# compiled for each, and its port bench/testsum_timer.mjs for the module, in
# interleaved rounds. Prints the medians and each build's ratio to the Linux
# library.
#
#   bench/compare_builds.sh [--rounds N] [--cpu C] [--own DIR] [--win64 DIR] [--win32 DIR] [--wasm DIR]
#
# The DLLs are looked for under build/win64 and build/win32 (presets win64 and
# win32), the module under build/wasm (preset wasm); a build that is missing
# is reported and left out.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

rounds=9
cpu=2
declare -A dir=([own]=build/own [win64]=build/win64 [win32]=build/win32 [wasm]=build/wasm)
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --own|--win64|--win32|--wasm) dir[${1#--}]="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

zq_need "${ZQ_BASE_PACKAGES[@]}" util-linux
out=build/compare
mkdir -p "$out"

# Linux: the release library.
if [[ ! -e build/release/lib/libzelquant.so.1 ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target zelquant >/dev/null
fi
cc -O2 -Iinclude bench/testsum_timer.c -o "$out/testsum_timer" ${CMAKE_DL_LIBS:--ldl}
declare -A cmd=([linux]="$out/testsum_timer $(realpath build/release/lib/libzelquant.so.1)")
order=(linux)
if [[ -e ${dir[own]}/lib/libzelquant.so.1 ]]; then
  cmd[linux-own]="$out/testsum_timer $(realpath "${dir[own]}/lib/libzelquant.so.1")"
  order+=(linux-own)
else
  echo "linux-own: no library under ${dir[own]} (cmake --workflow --preset own builds it); left out"
fi

# The DLLs run under Wine through the tests' emulator script, which picks the
# loader for the program's machine, in a prefix of its own under build/.
export ZQ_WINEPREFIX="$PWD/build/wine-prefix"
for build in win64 win32; do
  dll=$(find "${dir[$build]}" -name zelquant.dll -print -quit 2>/dev/null || true)
  if [[ -z "$dll" ]]; then
    echo "$build: no zelquant.dll under ${dir[$build]} (cmake --workflow --preset $build builds it); left out"
    continue
  fi
  if [[ $build == win64 ]]; then
    zq_need gcc-mingw-w64-x86-64 wine wine64
    x86_64-w64-mingw32-gcc -O2 -Iinclude bench/testsum_timer.c -o "$out/testsum_timer64.exe"
    exe="$out/testsum_timer64.exe"
  else
    zq_need gcc-mingw-w64-i686 wine wine32:i386
    i686-w64-mingw32-gcc -O2 -Iinclude bench/testsum_timer.c -o "$out/testsum_timer32.exe"
    exe="$out/testsum_timer32.exe"
  fi
  how=$(cmake/wine-run.sh --how "$exe" || true)
  if [[ $how != native ]]; then
    [[ $how == emulated ]] && why="only under qemu-i386 here, where times mean nothing" ||
      why="not at all here"
    echo "$build: Wine runs $exe $why; left out"
    continue
  fi
  winpath="Z:$(realpath "$dll" | sed 's|/|\\|g')"
  cmd[$build]="cmake/wine-run.sh $exe $winpath"
  order+=("$build")
done

# WebAssembly: the module under Node.js, compiled by V8's optimising tier from
# the start (--no-liftoff). Pinned to one CPU, V8 otherwise runs the module in
# its baseline tier for a varying part of the short timed calls, while the
# optimising compile waits for that same CPU: timings then vary by 1.5x.
if [[ -e ${dir[wasm]}/zelquant.wasm ]]; then
  cmd[wasm]="node --no-liftoff bench/testsum_timer.mjs $(realpath "${dir[wasm]}/zelquant.wasm")"
  order+=(wasm)
else
  echo "wasm: no zelquant.wasm under ${dir[wasm]} (cmake --workflow --preset wasm builds it); left out"
fi

# First runs create the Wine prefix and warm the caches; not timed.
for build in "${order[@]}"; do ${cmd[$build]} 1 >/dev/null; done

declare -A times bits
for ((r = 0; r < rounds; r++)); do
  for build in "${order[@]}"; do
    read -r ns sum < <(taskset -c "$cpu" ${cmd[$build]} 5 | tr -d "\r")
    times[$build]+="$ns "
    bits[$build]=$sum
  done
done

python3 - "$rounds" "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)" \
  "${order[@]/%/=}" <<PY
import statistics, sys
times = {$(for b in "${order[@]}"; do printf '"%s": [%s], ' "$b" "$(echo ${times[$b]} | tr ' ' ',')"; done)}
bits = {$(for b in "${order[@]}"; do printf '"%s": "%s", ' "$b" "${bits[$b]}"; done)}
print(f"CPU:{sys.argv[2]}; {sys.argv[1]} interleaved rounds, median of 5 calls of 20001 pricings each")
print()
print("| Build | ns per pricing (median) | × Linux | sum for (100, 110, 1, 0.05, 0.2, 20000) |")
print("|---|---:|---:|---|")
base = statistics.median(times["linux"])
for b, t in times.items():
    m = statistics.median(t)
    print(f"| {b} | {m:.2f} | {m / base:.2f} | {bits[b]} |")
print()
print("× Linux: each build's median over the Linux library's, in this run. The sums must")
print("be the same bits in every build.")
PY
