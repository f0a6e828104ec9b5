# SPDX-License-Identifier: MIT
"""The ufunc zelquant.bsc with out= on arrays of a few lengths, per call.

Random options as bench/python_bench.py's; every length timed in each of
--rounds interleaved rounds, each sample the mean of --calls calls timed
together. Prints for each length the median ns per call and its ratio to
the first length's (the median of the rounds' ratios). Run it with the
interpreter of the build to time (a virtual environment with the package).

  python3 bench/ufunc_lengths.py [--rounds 25] [--calls 2000] [32 33 ...]
"""
import argparse
import statistics
import time

import numpy as np

import zelquant


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("lengths", nargs="*", type=int, default=[32, 33])
    ap.add_argument("--rounds", type=int, default=25)
    ap.add_argument("--calls", type=int, default=2000)
    a = ap.parse_args()
    rng = np.random.default_rng(20261215)
    books = {}
    for n in a.lengths:
        args = [rng.uniform(50.0, 150.0, n), rng.uniform(50.0, 150.0, n),
                rng.uniform(0.05, 3.0, n), rng.uniform(-0.02, 0.1, n), rng.uniform(0.05, 0.8, n)]
        books[n] = (args, np.empty(n))
    bsc = zelquant.bsc

    def sample(n):
        args, out = books[n]
        S, K, T, r, sigma = args
        t0 = time.perf_counter_ns()
        for _ in range(a.calls):
            bsc(S, K, T, r, sigma, out=out)
        return (time.perf_counter_ns() - t0) / a.calls

    for n in a.lengths:
        sample(n)
    times = {n: [] for n in a.lengths}
    for _ in range(a.rounds):
        for n in a.lengths:
            times[n].append(sample(n))
    first = a.lengths[0]
    print(f"zelquant {zelquant.__file__}: {a.rounds} rounds of {a.calls} calls")
    print("| n | ns per call | × n = %d |" % first)
    print("|---:|---:|---:|")
    for n in a.lengths:
        ratio = statistics.median(x / y for x, y in zip(times[n], times[first]))
        print(f"| {n} | {statistics.median(times[n]):.0f} | {ratio:.3f} |")


if __name__ == "__main__":
    main()
