#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times bsc_testsum off the money in the Linux library, the Linux library with
# its own exp and log, the 64- and 32-bit Windows DLLs and the WebAssembly
# module on this machine, the DLLs under Wine and the module under Node.js,
# with one timing program (bench/testsum_timer.c) compiled for each, and its
# port bench/testsum_timer.mjs for the module, in interleaved rounds. With
# --bsc, also bsc called once per pricing. Prints the medians and each
# build's ratio to the Linux library.
#
#   bench/compare_builds.sh [--rounds N] [--cpu C] [--bsc] [--own DIR]
#                           [--win64 DIR] [--win32 DIR] [--wasm DIR]
#                           [--node PATH]
#
# The library (own exp and log) is looked for under build/release, the DLLs
# under build/win64 and build/win32 (presets win64 and win32), the module
# under build/wasm (preset wasm); a build that is missing is reported and
# left out. --node runs the module under another Node.js than the one on
# PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source bench/rounds.sh

rounds=9
cpu=2
per_call=0
node=node
declare -A dir=([own]=build/release [win64]=build/win64 [win32]=build/win32 [wasm]=build/wasm)
usage="usage: bench/compare_builds.sh [--rounds N] [--cpu C] [--bsc] [--node NODE] [--own DIR] [--win64 DIR] [--win32 DIR] [--wasm DIR]"
source bench/args.sh
while (($#)); do
  case "$1" in
    --rounds) option_value "$1" "$@"; whole "$1" "$2"; rounds="$2"; shift 2 ;;
    --cpu) option_value "$1" "$@"; whole "$1" "$2" 0; cpu="$2"; shift 2 ;;
    --bsc) per_call=1; shift ;;
    --node) option_value "$1" "$@"; node="$2"; shift 2 ;;
    --own|--win64|--win32|--wasm) option_value "$1" "$@"; dir[${1#--}]="$2"; shift 2 ;;
    *) usage_error "unknown argument: $1" ;;
  esac
done

zq_need "${ZQ_BASE_PACKAGES[@]}" util-linux
out=build/compare
mkdir -p "$out"

# Linux: the library on the C library's exp and log (preset system).
if [[ ! -e build/system/lib/libzelquant.so.1 ]]; then
  cmake --preset system >/dev/null
  cmake --build --preset system --target zelquant >/dev/null
fi
cc -O2 -Iinclude bench/testsum_timer.c -o "$out/testsum_timer" ${CMAKE_DL_LIBS:--ldl}
declare -A cmd=([linux]="$out/testsum_timer $(realpath build/system/lib/libzelquant.so.1)")
order=(linux)
if [[ -e ${dir[own]}/lib/libzelquant.so.1 ]]; then
  cmd[own]="$out/testsum_timer $(realpath "${dir[own]}/lib/libzelquant.so.1")"
  order+=(own)
else
  echo "own: no lib/libzelquant.so.1 under ${dir[own]} (cmake --workflow --preset release builds it); left out"
fi

# The DLL a build made (bin/), not a copy in its package tests (stripped,
# perhaps older).
find_dll() {
  if [[ -e $1/bin/zelquant.dll ]]; then echo "$1/bin/zelquant.dll"; return; fi
  find "$1" -name zelquant.dll -not -path "*/package-test/*" -print -quit 2>/dev/null || true
}

# The DLLs run under Wine through the tests' emulator script, which picks the
# loader for the program's machine, in a prefix of its own under build/.
export ZQ_WINEPREFIX="$PWD/build/wine-prefix"
for build in win64 win32; do
  dll=$(find_dll "${dir[$build]}")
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
  node_path=$(command -v "$node") || { echo "no Node.js at $node" >&2; exit 2; }
  echo "wasm: under Node.js $("$node_path" --version) ($node_path)"
  cmd[wasm]="$(realpath "$node_path") --no-liftoff bench/testsum_timer.mjs $(realpath "${dir[wasm]}/zelquant.wasm")"
  order+=(wasm)
else
  echo "wasm: no zelquant.wasm under ${dir[wasm]} (cmake --workflow --preset wasm builds it); left out"
fi

# The work of each DLL's loop, counted statically (bench/loop_instructions.py):
# where the 32-bit DLL cannot run, its expected time is the 64-bit DLL's
# scaled by the ratio of instructions per pricing.
# The variant of bsc_testsum this processor runs (src/kernels/testsum.h).
variant=pairs
flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
if [[ " $flags " == *" avx512f "* && " $flags " == *" avx512dq "* && " $flags " == *" avx512vl "* ]]; then
  variant=avx512
elif [[ " $flags " == *" avx2 "* && " $flags " == *" fma "* ]]; then
  variant=avx2
fi
declare -A insns
for build in win64 win32; do
  dll=$(find_dll "${dir[$build]}")
  objdump_tool=x86_64-w64-mingw32-objdump
  [[ $build == win32 ]] && objdump_tool=i686-w64-mingw32-objdump
  if [[ -n "$dll" ]] && command -v "$objdump_tool" >/dev/null; then
    insns[$build]=$(/usr/bin/python3 bench/loop_instructions.py "$objdump_tool" "$dll" --variant "$variant" | cut -d' ' -f1)
  fi
done

# Each row: a build and what is timed (bsc_testsum, or bsc once per pricing:
# the timer's third argument, after the number of calls).
rows=()
for build in "${order[@]}"; do
  rows+=("$build")
  ((per_call)) || continue
  rows+=("$build bsc")
  cmd["$build bsc"]=${cmd[$build]}
  after["$build bsc"]=bsc
done
time_rounds "$rounds" "$cpu"

python3 - "$rounds" "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)" \
  "${insns[win64]:-}" "${insns[win32]:-}" "$variant" <<PY
import statistics, sys
$(rounds_as_python)
print(f"CPU:{sys.argv[2]}; {sys.argv[1]} interleaved rounds, median of 5 calls of 20001 pricings each")
print()
print("| Build | ns per pricing (median) | × Linux | sum for (100, 110, 1, 0.05, 0.2, 20000) |")
print("|---|---:|---:|---|")
def base(row):
    return statistics.median(times["linux bsc" if row.endswith(" bsc") else "linux"])
for row, t in times.items():
    m = statistics.median(t)
    print(f"| {row} | {m:.2f} | {m / base(row):.2f} | {bits[row]} |")
print()
print("× Linux: each build's median over the Linux library's, in this run. The sums must")
print("be the same bits in every build.")
# Targets against the Linux library (glibc's exp and log): bsc_testsum per
# pricing, and bsc per call in the builds with the library's own exp and log.
targets = {"own": 0.6, "win64": 0.7, "win32": 0.7, "wasm": 1.0,
           "own bsc": 0.8, "win64 bsc": 0.8, "win32 bsc": 0.8, "wasm bsc": 0.8}
for row, limit in targets.items():
    if row in times:
        r = statistics.median(times[row]) / base(row)
        print(f"- {row} / linux: {r:.2f} (target ≤ {limit}) {'ok' if r <= limit else 'MISSED'}")
i64, i32 = (float(a) if a else None for a in sys.argv[3:5])
if i64 and i32:
    print()
    print(f"Instructions per pricing in bsc_testsum's loop ({sys.argv[5]} variant, static count): "
          f"64-bit DLL {i64:.1f}, 32-bit DLL {i32:.1f} ({i32 / i64:.2f}×)")
    if "win32" not in times and "win64" in times:
        e = statistics.median(times["win64"]) * i32 / i64
        print(f"- win32, expected from the 64-bit DLL's time and the ratio: {e:.2f} ns "
              f"({e / base('win32'):.2f}× Linux, target ≤ 0.7)")
PY
