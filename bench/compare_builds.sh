#!/usr/bin/env bash
# Times bsc_testsum off the money in the Linux library, the 64- and 32-bit
# Windows DLLs and the WebAssembly module on this machine, the DLLs under Wine
# and the module under Node.js, with one timing program (bench/testsum_timer.c)
# compiled for each, and its port bench/testsum_timer.mjs for the module, in
# interleaved rounds. Prints the medians and each build's ratio to the Linux
# library.
#
#   bench/compare_builds.sh [--rounds N] [--cpu C] [--win64 DIR] [--win32 DIR] [--wasm DIR]
#
# The DLLs are looked for under build/win64 and build/win32 (presets win64 and
# win32), the module under build/wasm (preset wasm); a build that is missing
# is reported and left out.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

rounds=9
cpu=2
declare -A dir=([win64]=build/win64 [win32]=build/win32 [wasm]=build/wasm)
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --win64|--win32|--wasm) dir[${1#--}]="$2"; shift 2 ;;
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

export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/wine-prefix"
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
  # Debian's "wine" starts the 32-bit loader first, even for a 64-bit program;
  # the 64-bit loader is called directly so that win64 also runs on kernels
  # without 32-bit support.
  loader=wine
  if [[ $build == win64 ]]; then
    loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
  fi
  if ! "$loader" cmd /c exit >/dev/null 2>&1; then
    echo "$build: $loader cannot run here (32-bit programs need a kernel with IA-32 emulation); left out"
    continue
  fi
  winpath="Z:$(realpath "$dll" | sed 's|/|\\|g')"
  cmd[$build]="$loader $exe $winpath"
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
