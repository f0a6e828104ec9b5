#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Turns the JSON of zelquant_bench into the table of docs/speed.md.

    table.py results.json CMakeCache.txt library

Time per item = median real time of an iteration / items per iteration
(pricings, or calls for pdfN and cdfN_simple), every ratio a ratio of two
medians of the same run.
"""
import json
import platform
import re
import subprocess
import sys

ROWS = [
    ("export/pdfN", "pdfN, per call through the exported pointer"),
    ("export/cdfN_simple", "cdfN_simple, per call through the exported pointer"),
    ("export/bsc/near", "bsc per call, near the money"),
    ("export/bsc/off", "bsc per call, off the money"),
    ("export/bsc/wide", "bsc per call, strikes 50..200"),
    ("export/bsc_testsum/atm", "bsc_testsum per pricing, S = K"),
    ("export/bsc_testsum/off", "bsc_testsum per pricing, off the money"),
    ("glibc_build/bsc/off", "the build with glibc's exp and log (-DZELQUANT_LIBM=system): "
     "bsc per call, off the money"),
    ("glibc_build/bsc_testsum/off", "the build with glibc's exp and log: bsc_testsum per pricing, "
     "off the money"),
    ("fastmath/avx512/off", "fast-math reference: the formula over arrays, -O3 -march=native "
     "-ffast-math, eight lanes through libmvec (_ZGVeN8v_exp, _ZGVeN8v_log)"),
    ("fastmath/avx2/off", "fast-math reference at AVX2 width (-mno-avx512f), four lanes "
     "(_ZGVdN4v_exp, _ZGVdN4v_log)"),
    ("libm_work/public/off", "reference loop: a pricing's 3 exp, 1 log, 1 sqrt and 4 divisions, "
     "through glibc's public exp and log, every pricing independent"),
    ("libm_work/entry_points/off", "reference loop: the same work through the exp and log the "
     "library calls (its own; in a -DZELQUANT_LIBM=system build, glibc's __exp_finite and "
     "__log_finite)"),
    ("libm_work/chained/off", "reference loop: the same work chained as one pricing chains it"),
    ("guard/kernel_bsc_without/off", "the bsc kernel without the errno guard, off the money"),
    ("guard/kernel_bsc_with/off", "the bsc kernel with the errno guard, off the money"),
    ("textbook_erfc/near", "textbook price with std::erfc, near the money"),
    ("textbook_erfc/off", "textbook price with std::erfc, off the money"),
    ("textbook_erfc/wide", "textbook price with std::erfc, strikes 50..200"),
    ("quantlib_black/near", "QuantLib blackFormula, near the money"),
    ("quantlib_black/off", "QuantLib blackFormula, off the money"),
    ("quantlib_black/wide", "QuantLib blackFormula, strikes 50..200"),
]
REFERENCE = "libm_work/public/off"
TESTSUM = "export/bsc_testsum/off"
# bsc_testsum per pricing against the fast-math reference: at most these.
TARGETS = {"fastmath/avx512/off": 1.25, "fastmath/avx2/off": 1.05}


def cpu_model():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor()


def cache_value(cache, key):
    m = re.search(rf"^{key}:[A-Z]+=(.*)$", cache, re.M)
    return m.group(1) if m else ""


def main(results, cache_path, lib):
    data = json.load(open(results))
    ns = {}
    spread = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        name = b["run_name"]
        if b["aggregate_name"] == "median":
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6}[b["time_unit"]] / b["per_iteration"]
            ns[name] = b["real_time"] * scale
        elif b["aggregate_name"] == "cv":
            spread[name] = b["real_time"]
    cache = open(cache_path).read()
    cxx = cache_value(cache, "CMAKE_CXX_COMPILER")
    version = subprocess.run([cxx, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    flags = " ".join(f for f in (cache_value(cache, "CMAKE_CXX_FLAGS"),
                                 cache_value(cache, "CMAKE_CXX_FLAGS_RELEASE")) if f)
    glibc = platform.libc_ver()[1]
    print(f"CPU: {cpu_model()} ({data['context']['num_cpus']} CPUs, "
          f"{data['context']['mhz_per_cpu']} MHz nominal)")
    print(f"Compiler: {version}; library flags: {flags} -ffp-contract=off -frounding-math"
          f" (see src/CMakeLists.txt); glibc {glibc}")
    print(f"Library: {lib}")
    print()
    ref = ns.get(REFERENCE)
    testsum = ns.get(TESTSUM)
    print("| Benchmark | What | ns per pricing (median) | CV | × reference loop | × `bsc_testsum` |")
    print("|---|---|---:|---:|---:|---:|")
    for key, what in ROWS:
        if key not in ns:
            continue
        ratio = f"{ns[key] / ref:.2f}" if ref else ""
        to_testsum = f"{ns[key] / testsum:.2f}" if testsum else ""
        cv = f"{100 * spread.get(key, 0):.1f} %"
        print(f"| `{key}` | {what} | {ns[key]:.2f} | {cv} | {ratio} | {to_testsum} |")
    print()
    print(f"× reference loop: the time over that of `{REFERENCE}`; × `bsc_testsum`: over that of "
          f"`{TESTSUM}`; both in this run.")
    for key, limit in TARGETS.items():
        if key in ns and testsum:
            r = testsum / ns[key]
            print(f"- `{TESTSUM}` / `{key}`: {r:.2f} (target ≤ {limit}) "
                  f"{'met' if r <= limit else 'MISSED'}")
    if "guard/kernel_bsc_with/off" in ns:
        d = ns["guard/kernel_bsc_with/off"] - ns["guard/kernel_bsc_without/off"]
        print(f"The errno guard costs {d:+.2f} ns per call "
              f"({100 * d / ns['guard/kernel_bsc_without/off']:+.1f} % of a pricing).")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(f"table.py takes 3 arguments, not {len(sys.argv) - 1}\n"
              "usage: table.py results.json CMakeCache.txt library", file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:4])
