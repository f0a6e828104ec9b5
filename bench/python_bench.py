#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the Python package's bsc ufunc against the C library's own kernel
loop and against the usual NumPy + SciPy price, all in one run.

    taskset -c 2 /usr/bin/python3 bench/python_bench.py [--library PATH]

Needs the package installed (pip install --no-build-isolation ./python),
SciPy, and the shared library (ZELQUANT_LIBRARY, --library, or the release
build's). Every figure is the median of --rounds rounds, the ways of pricing
interleaved within each round, in nanoseconds per option:

- C bsc_testsum: the library's timing loop, n + 1 pricings in one call
  (through ctypes, once per round: the call costs nothing next to 10^6
  pricings), at S = 100, K = 110, T = 1, r = 0.05, sigma = 0.2;
- zelquant.bsc: the ufunc over --options random options (S and K 50..150,
  T 0.05..3, r -0.02..0.1, sigma 0.05..0.8), into a preallocated out=;
  and allocating its result;
- NumPy + scipy.special.ndtr: the textbook formula over the same options;
- Python loop: the ctypes wrapper (examples/python) called once per option,
  over the first 10^4 options.

The goals: zelquant.bsc with out= at most 1.3 times bsc_testsum per pricing,
and at least 6 times as fast as NumPy + ndtr.

Memory: by default freed memory stays with the process (glibc's mallopt), so
each round's new arrays reuse pages already mapped, as in a long-running
process. With --fresh-memory the C library hands large blocks back to the
system and every new array faults its pages in again; on a virtual machine
that can cost more than the arithmetic, in both NumPy ways (NumPy + ndtr
makes several temporary arrays per price, zelquant.bsc one).
"""
import argparse
import ctypes
import importlib.util
import os
import statistics
import sys
import time
from pathlib import Path

import numpy as np
import scipy
from scipy.special import ndtr

try:
    import zelquant
except ImportError as missing:
    sys.exit(f"python_bench.py: this Python ({sys.executable}) has no zelquant package ({missing}): "
             "run it with the package's virtual environment, build/venv/bin/python "
             "(README.md, Python)")

ROOT = Path(__file__).resolve().parents[1]


def numpy_scipy_price(S, K, T, r, sigma):
    v = sigma * np.sqrt(T)
    d1 = (np.log(S / K) + (r + 0.5 * sigma**2) * T) / v
    d2 = d1 - v
    return S * ndtr(d1) - K * np.exp(-r * T) * ndtr(d2)


def options(n, seed=2026):
    rng = np.random.default_rng(seed)
    return [rng.uniform(50.0, 150.0, n), rng.uniform(50.0, 150.0, n),
            rng.uniform(0.05, 3.0, n), rng.uniform(-0.02, 0.1, n), rng.uniform(0.05, 0.8, n)]


def timed(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def keep_freed_memory():
    """glibc: no mmap for large blocks, no trimming of the heap's top."""
    libc = ctypes.CDLL(None)
    m_trim_threshold, m_top_pad, m_mmap_threshold = -1, -2, -3
    ok = libc.mallopt(m_mmap_threshold, 1 << 30) and libc.mallopt(m_trim_threshold, 2**31 - 1)
    return bool(ok and libc.mallopt(m_top_pad, 1 << 28))


def ctypes_wrapper(path):
    spec = importlib.util.spec_from_file_location("zelquant_ctypes",
                                                  ROOT / "examples" / "python" / "zelquant.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.Library(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--library", default=os.environ.get("ZELQUANT_LIBRARY") or
                        str(ROOT / "build" / "release" / "lib" / "libzelquant.so.1"))
    parser.add_argument("--options", type=int, default=10**6)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--fresh-memory", action="store_true",
                        help="let the C library return freed memory to the system")
    a = parser.parse_args()
    memory = "fresh memory per array" if a.fresh_memory or not keep_freed_memory() else \
        "freed memory kept mapped"

    lib = ctypes_wrapper(a.library)
    args = options(a.options)
    out = np.empty(a.options)
    loop_args = [x[:10**4].tolist() for x in args]
    n = a.options
    quote = (100.0, 110.0, 1.0, 0.05, 0.2)

    ways = {
        "C bsc_testsum (the library's kernel loop)":
            (n + 1, lambda: lib.dll.bsc_testsum(*quote, n)),
        "zelquant.bsc_testsum (the package's)":
            (n + 1, lambda: zelquant.bsc_testsum(*quote, n)),
        "zelquant.bsc, out= given": (n, lambda: zelquant.bsc(*args, out=out)),
        "zelquant.bsc": (n, lambda: zelquant.bsc(*args)),
        "NumPy + scipy.special.ndtr": (n, lambda: numpy_scipy_price(*args)),
        "Python loop over the ctypes wrapper": (10**4, lambda: list(map(lib.bsc, *loop_args))),
    }
    for _, fn in ways.values():  # warm up: pages, caches, lazy bindings
        fn()
    times = {name: [] for name in ways}
    for _ in range(a.rounds):
        for name, (count, fn) in ways.items():
            times[name].append(timed(fn) / count * 1e9)
    ns = {name: statistics.median(t) for name, t in times.items()}

    base = ns["C bsc_testsum (the library's kernel loop)"]
    print(f"NumPy {np.__version__}, SciPy {scipy.__version__}, zelquant {zelquant.__version__}; "
          f"{a.options} random options, medians of {a.rounds} interleaved rounds, {memory}\n")
    print("| | ns per option | × C bsc_testsum |")
    print("|---|---:|---:|")
    for name, value in ns.items():
        print(f"| {name} | {value:.2f} | {value / base:.2f} |")

    diff = np.max(np.abs(zelquant.bsc(*args) - numpy_scipy_price(*args)))
    same = np.array_equal(zelquant.bsc(*args[:5], out=np.empty(a.options)), out)
    vs_c = ns["zelquant.bsc, out= given"] / base
    vs_scipy = ns["NumPy + scipy.special.ndtr"] / ns["zelquant.bsc, out= given"]
    print(f"\nzelquant.bsc with out= / C bsc_testsum per pricing: {vs_c:.2f} (goal at most 1.3: "
          f"{'met' if vs_c <= 1.3 else 'MISSED'})")
    print(f"NumPy + ndtr / zelquant.bsc with out=: {vs_scipy:.2f} times faster (goal at least 6: "
          f"{'met' if vs_scipy >= 6.0 else 'MISSED'})")
    print(f"largest |zelquant.bsc - NumPy + ndtr price|: {diff:.2e} (the polynomial's error); "
          f"repeated results identical: {same}")


if __name__ == "__main__":
    main()
