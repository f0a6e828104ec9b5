#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The books users price, the lengths they send and the calls they make,
each timed per option against the fast-math reference loop and against the
random book, in interleaved rounds.

    cmake --preset bench && cmake --build --preset bench
    taskset -c 5 build/release/tests/python/venv/bin/python \\
        bench/workload_bench.py [--rounds 7] [--wasm build/wasm/zelquant.wasm]

Needs the Python package installed in the interpreter that runs it, the
bench preset's build (build/bench: zelquant_workload_timer and the library
it loads, --timer and --library to use others) and, for the JavaScript row,
Node.js and zelquant.wasm (--wasm; the row is left out without it).

Books (BOOKS below), 10^6 options each: random (S and K 50..150, T 0.05..3,
r -0.02..0.1, sigma 0.05..0.8); r = 0; short expiries with wide strikes (T
0.01..0.05, K 20..300); deep in and out of the money at low volatility (K
5..400, sigma 0.05..0.15); T or sigma = 0 (half each); a mix of all of them.
Each priced by the fast-math reference loop (bench/fastmath_reference.cpp,
AVX-512 width), the library's array kernel (kernels/batch.h, what the ufuncs
run), bsc_testsum (255 passes at each of 256 options of the book) and the
ufunc zelquant.bsc with out=.

Lengths: the random book's first n options for n = 1, 2, 7, 31, 32, 33, 100,
10^3 ... 10^7 (--max-length), by the fast-math loop, the array kernel and the
ufunc with out=. Scalar calls: one call per option over 4096 options of the
random book, from C (the export bsc through dlsym; a textbook price with
std::erfc), Python (zelquant.bsc on floats; a textbook price with math.erfc)
and JavaScript (zelquant.wasm's bsc; a textbook price in plain JavaScript).

Every round runs every way once, in this order: the C ways (one run of
zelquant_workload_timer), the Python ways, the JavaScript ways; each figure
is the median over the rounds. Times are the CPU time of the thread (of the
process for Node.js) that prices, so that on a machine shared with other
jobs their turns on the CPU do not count. Prints the three tables of docs/speed.md.
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import zelquant

ROOT = Path(__file__).resolve().parents[1]
BOOK_SIZE = 10**6
SCALAR_CALLS = 4096


def random_book(rng, n):
    return [rng.uniform(50, 150, n), rng.uniform(50, 150, n), rng.uniform(0.05, 3, n),
            rng.uniform(-0.02, 0.1, n), rng.uniform(0.05, 0.8, n)]


def r_zero(rng, n):
    S, K, T, _, sigma = random_book(rng, n)
    return [S, K, T, np.zeros(n), sigma]


def short_wide(rng, n):
    S, _, _, r, sigma = random_book(rng, n)
    return [S, rng.uniform(20, 300, n), rng.uniform(0.01, 0.05, n), r, sigma]


def deep_low_vol(rng, n):
    S, _, T, r, _ = random_book(rng, n)
    return [S, rng.uniform(5, 400, n), T, r, rng.uniform(0.05, 0.15, n)]


def t_or_sigma_zero(rng, n):
    S, K, T, r, sigma = random_book(rng, n)
    half = rng.random(n) < 0.5
    return [S, K, np.where(half, 0.0, T), r, np.where(half, sigma, 0.0)]


BOOKS = {"random": random_book, "r = 0": r_zero, "short, wide strikes": short_wide,
         "deep, low volatility": deep_low_vol, "T or sigma = 0": t_or_sigma_zero}


def mix(rng, n, shapes=tuple(BOOKS.values())):
    parts = [make(rng, n) for make in shapes]
    pick = rng.integers(0, len(parts), n)
    return [np.choose(pick, [p[k] for p in parts]) for k in range(5)]


BOOKS["mix of all"] = mix


def lengths(largest):
    out = [1, 2, 7, 31, 32, 33, 100]
    n = 1000
    while n <= largest:
        out.append(n)
        n *= 10
    return out


def calls_for(n, work=2 * 10**6):
    """Calls per timing: about `work` options, at least 3 calls."""
    return max(3, work // n)


def python_textbook(S, K, T, r, sigma):
    v = sigma * math.sqrt(T)
    d1 = (math.log(S / K) + (r + 0.5 * sigma * sigma) * T) / v
    d2 = d1 - v
    return S * 0.5 * math.erfc(-d1 * 0.7071067811865476) - \
        K * math.exp(-r * T) * 0.5 * math.erfc(-d2 * 0.7071067811865476)


def time_python_scalar(fn, rows):
    t0 = time.thread_time()
    for S, K, T, r, sigma in rows:
        fn(S, K, T, r, sigma)
    return (time.thread_time() - t0) / len(rows) * 1e9


def time_ufunc(args, n, calls):
    out = np.empty(n)
    view = [a[:n] for a in args]
    zelquant.bsc(*view, out=out)
    t0 = time.thread_time()
    for _ in range(calls):
        zelquant.bsc(*view, out=out)
    return (time.thread_time() - t0) / calls / n * 1e9


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--max-length", type=int, default=10**7)
    p.add_argument("--timer", default=str(ROOT / "build/bench/bin/zelquant_workload_timer"))
    p.add_argument("--library", default=str(ROOT / "build/bench/lib/libzelquant.so.1"))
    p.add_argument("--wasm", help="zelquant.wasm, for the JavaScript row")
    a = p.parse_args()
    node = shutil.which("node") if a.wasm else None

    rng = np.random.default_rng(2026)
    books = {name: make(rng, BOOK_SIZE) for name, make in BOOKS.items()}
    longest = random_book(np.random.default_rng(7), max(lengths(a.max_length)))
    tmp = Path(tempfile.mkdtemp(prefix="zq-workload-"))
    files = {}
    for name, cols in list(books.items()) + [("long random", longest)]:
        files[name] = tmp / f"{len(files)}.f64"
        np.concatenate(cols).astype(np.float64).tofile(files[name])
    rows = list(zip(*(c[:SCALAR_CALLS].tolist() for c in books["random"])))

    specs = []  # (key, timer argument)
    for name in BOOKS:
        for way in ("fastmath", "array", "testsum"):
            specs.append(((way, name), f"{way}:{files[name]}:{BOOK_SIZE}:{calls_for(BOOK_SIZE)}"))
    for n in lengths(a.max_length):
        for way in ("fastmath", "array"):
            specs.append(((way, n), f"{way}:{files['long random']}:{n}:{calls_for(n)}"))
    for way in ("bsc", "erfc"):
        specs.append(((way, "scalar"), f"{way}:{files['random']}:{SCALAR_CALLS}:200"))

    times = {}

    def add(key, value):
        times.setdefault(key, []).append(value)

    for _ in range(a.rounds):
        done = subprocess.run([a.timer, a.library] + [s for _, s in specs], check=True,
                              capture_output=True, text=True).stdout.split("\n")
        for (key, _), line in zip(specs, done):
            add(key, float(line.split()[-1]))
        for name, args in books.items():
            add(("ufunc", name), time_ufunc(args, BOOK_SIZE, calls_for(BOOK_SIZE)))
        for n in lengths(a.max_length):
            add(("ufunc", n), time_ufunc(longest, n, calls_for(n, 10**6)))
        add(("python", "scalar"), time_python_scalar(zelquant.bsc, rows))
        add(("python erfc", "scalar"), time_python_scalar(python_textbook, rows))
        if node:
            out = subprocess.run([node, str(ROOT / "bench/workload_scalar.mjs"), a.wasm,
                                  str(files["random"]), str(SCALAR_CALLS), "200"],
                                 check=True, capture_output=True, text=True).stdout.split()
            add(("js", "scalar"), float(out[1]))
            add(("js textbook", "scalar"), float(out[3]))
    shutil.rmtree(tmp)
    med = {k: statistics.median(v) for k, v in times.items()}

    print(f"zelquant {zelquant.__version__}, NumPy {np.__version__}, Python "
          f"{sys.version.split()[0]}; medians of {a.rounds} interleaved rounds; CPU "
          f"{os.sched_getaffinity(0)}\n")
    print(f"Books of {BOOK_SIZE} options: ns per option; x fm: to the fast-math loop on the "
          "same book; x random: to the same way on the random book.\n")
    print("| book | fast-math | array kernel | x fm | x random | bsc_testsum | x fm | x random "
          "| ufunc out= | x fm | x random |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name in BOOKS:
        fm = med[("fastmath", name)]
        cells = [f"{fm:.2f}"]
        for way in ("array", "testsum", "ufunc"):
            t = med[(way, name)]
            cells += [f"{t:.2f}", f"{t / fm:.2f}", f"{t / med[(way, 'random')]:.2f}"]
        print(f"| {name} | " + " | ".join(cells) + " |")

    print("\nLengths (the random book's first n options): ns per option; the ufunc's time per "
          "call in us.\n")
    print("| n | fast-math | array kernel | x fm | ufunc out= | x fm | ufunc per call (us) |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for n in lengths(a.max_length):
        fm, ar, uf = med[("fastmath", n)], med[("array", n)], med[("ufunc", n)]
        print(f"| {n} | {fm:.2f} | {ar:.2f} | {ar / fm:.2f} | {uf:.2f} | {uf / fm:.2f} | "
              f"{uf * n / 1e3:.3f} |")

    fm = med[("fastmath", "random")]
    print(f"\nScalar calls, one per option over {SCALAR_CALLS} options of the random book: ns "
          "per call; x textbook: to the textbook price in the same language; x fm: to the "
          "fast-math loop per option on the random book.\n")
    print("| caller | zelquant | textbook | x textbook | x fm |")
    print("|---|---:|---:|---:|---:|")
    for caller, mine, theirs, what in [("C", "bsc", "erfc", "std::erfc"),
                                       ("Python", "python", "python erfc", "math.erfc"),
                                       ("JavaScript", "js", "js textbook", "polynomial")]:
        if (mine, "scalar") in med:
            t, b = med[(mine, "scalar")], med[(theirs, "scalar")]
            print(f"| {caller} | {t:.1f} | {b:.1f} ({what}) | {t / b:.2f} | {t / fm:.1f} |")


if __name__ == "__main__":
    main()
