#!/usr/bin/python3
"""Turns the JSON of zelquant_bench into the table of docs/benchmarks.md.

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
    ("floor/off", "floor: 3 exp, 1 log, 1 sqrt, 4 div, independent"),
    ("floor_library_calls/off", "the floor with exp and log called as the library calls them"),
    ("floor_chained/off", "the floor chained as in a pricing"),
    ("guard/kernel_bsc_without/off", "kernel bsc without errno guard, off"),
    ("guard/kernel_bsc_with/off", "kernel bsc with errno guard, off"),
    ("textbook_erfc/near", "textbook price with std::erfc, near"),
    ("textbook_erfc/off", "textbook price with std::erfc, off"),
    ("textbook_erfc/wide", "textbook price with std::erfc, wide"),
    ("quantlib_black/near", "QuantLib blackFormula, near"),
    ("quantlib_black/off", "QuantLib blackFormula, off"),
    ("quantlib_black/wide", "QuantLib blackFormula, wide"),
]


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
    reps = data["context"].get("library_build_type", "")
    glibc = platform.libc_ver()[1]
    print(f"CPU: {cpu_model()} ({data['context']['num_cpus']} CPUs, "
          f"{data['context']['mhz_per_cpu']} MHz nominal)")
    print(f"Compiler: {version}; library flags: {flags} -ffp-contract=off -frounding-math"
          f" (see src/CMakeLists.txt); glibc {glibc}")
    print(f"Library: {lib}; Google Benchmark library build: {reps}")
    print()
    floor = ns.get("floor/off")
    print("| Benchmark | What | ns per pricing (median) | CV | × floor |")
    print("|---|---|---:|---:|---:|")
    for key, what in ROWS:
        if key not in ns:
            continue
        ratio = f"{ns[key] / floor:.2f}" if floor else ""
        cv = f"{100 * spread.get(key, 0):.1f} %"
        print(f"| `{key}` | {what} | {ns[key]:.2f} | {cv} | {ratio} |")
    print()

    def check(label, a, b, limit):
        if a in ns and b in ns:
            r = ns[a] / ns[b]
            print(f"- {label}: {r:.2f} (target ≤ {limit}) {'ok' if r <= limit else 'MISSED'}")

    check("bsc_testsum off the money / floor", "export/bsc_testsum/off", "floor/off", 1.2)
    check("bsc per call off the money / floor", "export/bsc/off", "floor/off", 1.3)
    for where in ("near", "off", "wide"):
        check(f"bsc / textbook std::erfc, {where}", f"export/bsc/{where}", f"textbook_erfc/{where}", 1.0)
        check(f"bsc / QuantLib blackFormula, {where}", f"export/bsc/{where}", f"quantlib_black/{where}", 1.0)
    check("bsc_testsum off the money / floor with the library's calls",
          "export/bsc_testsum/off", "floor_library_calls/off", 1.2)
    check("bsc per call off the money / floor with the library's calls",
          "export/bsc/off", "floor_library_calls/off", 1.3)
    if "guard/kernel_bsc_with/off" in ns:
        d = ns["guard/kernel_bsc_with/off"] - ns["guard/kernel_bsc_without/off"]
        print(f"- errno guard: {d:+.2f} ns per call "
              f"({100 * d / ns['guard/kernel_bsc_without/off']:+.1f} % of a pricing)")


if __name__ == "__main__":
    main(*sys.argv[1:4])
