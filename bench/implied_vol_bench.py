#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times zelquant.implied_vol against what a Python user writes today: a loop
of scipy.optimize.brentq, one option at a time, over zelquant.bsc or over a
pure-Python price with math.erfc.

    taskset -c 2 /usr/bin/python3 bench/implied_vol_bench.py [--options N] [--rounds R]

Needs the package installed (pip install --no-build-isolation ./python) and
SciPy. Random options (S and K 50..150, T 0.05..3, r -0.02..0.1, sigma
0.05..0.8) priced by zelquant.bsc; each way recovers sigma from the price:

- zelquant.implied_vol over all N options in one call (the array);
- zelquant.implied_vol one option at a time (a Python loop of scalar calls);
- brentq loop: for each option brentq(lambda s: zelquant.bsc(S, K, T, r, s)
  - price, 1e-6, 10, xtol=1e-15), over the first --loop options; and the
  same with brentq's default xtol, 2e-12 (sigma to about 1e-11);
- the same brentq loop over erfc_call, the closed form in pure Python with
  math.erfc (it recovers the sigma of the exact formula, a little off
  bsc's: timed, not compared);
- where py_vollib_vectorized imports (a comparison only, never a
  dependency: its source and that of py_vollib and py_lets_be_rational on
  PYTHONPATH, Debian's python3-numba), its vectorized_implied_volatility
  over the array (Let's Be Rational compiled by numba; the exact formula's
  sigma, timed, not compared).

Nanoseconds per option, medians of the rounds, the ways interleaved within
each round. The goals: the array call at least 50 times faster per option
than the brentq loop over zelquant.bsc, and at most 150 ns per option.
"""
import argparse
import math
import statistics
import time

import numpy as np
import scipy
from scipy.optimize import brentq

import zelquant


def options(n, seed=2026):
    rng = np.random.default_rng(seed)
    return [rng.uniform(50.0, 150.0, n), rng.uniform(50.0, 150.0, n),
            rng.uniform(0.05, 3.0, n), rng.uniform(-0.02, 0.1, n), rng.uniform(0.05, 0.8, n)]


def erfc_call(S, K, T, r, sigma):
    """The Black-Scholes call with the exact distribution, in pure Python."""
    v = sigma * math.sqrt(T)
    d1 = (math.log(S / K) + r * T) / v + v / 2
    return 0.5 * (S * math.erfc(-d1 / math.sqrt(2.0))
                  - K * math.exp(-r * T) * math.erfc(-(d1 - v) / math.sqrt(2.0)))


def brentq_loop(prices, S, K, T, r, xtol=1e-15, price=None):
    bsc = price or zelquant.bsc
    return [brentq(lambda s: bsc(S_, K_, T_, r_, s) - p, 1e-6, 10.0, xtol=xtol)
            for p, S_, K_, T_, r_ in zip(prices, S, K, T, r)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--options", type=int, default=10**5)
    parser.add_argument("--loop", type=int, default=2000, help="options per brentq round")
    parser.add_argument("--rounds", type=int, default=7)
    a = parser.parse_args()

    S, K, T, r, sigma = options(a.options)
    prices = zelquant.bsc(S, K, T, r, sigma)
    # Prices without time value (deep in the money, short) have no unique
    # sigma and brentq could not bracket them: leave them out of both.
    keep = prices > np.maximum(S - K * np.exp(-r * T), 0.0) * (1 + 1e-12)
    S, K, T, r, sigma, prices = (x[keep] for x in (S, K, T, r, sigma, prices))
    n = prices.size
    loop_args = [x[:a.loop].tolist() for x in (prices, S, K, T, r)]

    ways = {
        "zelquant.implied_vol, one call over the array": (n, lambda: zelquant.implied_vol(
            prices, S, K, T, r)),
        "zelquant.implied_vol, a Python loop of scalar calls": (
            a.loop, lambda: list(map(zelquant.implied_vol, *loop_args))),
        "scipy.optimize.brentq loop over zelquant.bsc": (a.loop, lambda: brentq_loop(*loop_args)),
        "the same, brentq's default xtol (2e-12)": (
            a.loop, lambda: brentq_loop(*loop_args, xtol=2e-12)),
        "scipy.optimize.brentq loop over a pure-Python erfc price": (
            a.loop, lambda: brentq_loop(*loop_args, price=erfc_call)),
    }
    try:
        from py_vollib_vectorized import vectorized_implied_volatility
    except ImportError:
        vectorized_implied_volatility = None
    if vectorized_implied_volatility is not None:
        ways["py_vollib_vectorized over the array"] = (n, lambda: vectorized_implied_volatility(
            prices, S, K, T, r, "c", return_as="numpy", on_error="ignore"))
    for _, fn in ways.values():
        fn()
    times = {name: [] for name in ways}
    for _ in range(a.rounds):
        for name, (count, fn) in ways.items():
            t0 = time.perf_counter()
            fn()
            times[name].append((time.perf_counter() - t0) / count * 1e9)
    ns = {name: statistics.median(t) for name, t in times.items()}

    base = ns["scipy.optimize.brentq loop over zelquant.bsc"]
    print(f"NumPy {np.__version__}, SciPy {scipy.__version__}, zelquant {zelquant.__version__}; "
          f"{n} random options with a time value (brentq: the first {a.loop}), medians of "
          f"{a.rounds} interleaved rounds\n")
    print("| | ns per option | brentq loop / this |")
    print("|---|---:|---:|")
    for name, value in ns.items():
        print(f"| {name} | {value:.0f} | {base / value:.1f} |")

    # Accuracy as docs/accuracy.md states it: the price in steps of
    # 2^-53 (S + K e^-rT), sigma where vega sigma >= 1e-3 (S + K e^-rT).
    m = a.loop
    ours = zelquant.implied_vol(prices, S, K, T, r)[:m]
    theirs = np.array(brentq_loop(*loop_args))
    scale = 2.0**-53 * (S[:m] + K[:m] * np.exp(-r[:m] * T[:m]))
    v = np.sqrt(T[:m]) * sigma[:m]
    d1 = (np.log(S[:m] / K[:m]) + r[:m] * T[:m]) / v + v / 2
    firm = S[:m] * np.sqrt(T[:m]) * np.exp(-d1 * d1 / 2) / np.sqrt(2 * np.pi) * sigma[:m] >= \
        2.0**53 * scale * 1e-3
    for name, got in (("implied_vol", ours), ("brentq, xtol 1e-15", theirs)):
        steps = np.max(np.abs(zelquant.bsc(S[:m], K[:m], T[:m], r[:m], got) - prices[:m]) / scale)
        rel = np.max(np.abs(got[firm] - sigma[:m][firm]) / sigma[:m][firm])
        print(f"{name}: largest |bsc(sigma) - price| {steps:.2f} steps of 2^-53 (S + K e^-rT); "
              f"largest relative sigma error where vega sigma >= 1e-3 (S + K e^-rT): {rel:.1e}")
    array = ns["zelquant.implied_vol, one call over the array"]
    speedup = base / array
    print(f"\narray call against the brentq loop: {speedup:.0f} times faster per option "
          f"(goal at least 50: {'met' if speedup >= 50 else 'MISSED'}); against brentq over "
          f"the erfc price: {ns['scipy.optimize.brentq loop over a pure-Python erfc price'] / array:.0f} "
          f"times; {array:.0f} ns per option (goal at most 150: {'met' if array <= 150 else 'MISSED'})")
    if "py_vollib_vectorized over the array" in ns:
        print(f"against py_vollib_vectorized over the array: "
              f"{ns['py_vollib_vectorized over the array'] / array:.1f} times faster per option")


if __name__ == "__main__":
    main()
