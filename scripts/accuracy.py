#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Measures the library's accuracy against the exact normal distribution and
writes docs/accuracy.md (and, with gnuplot, its three plots).

    accuracy.py LIBRARY --kernels PROBE [--docs DIR] [--no-plots] [--check FILE]

PROBE is the tests' library of the kernels beside the exports
(tests/model/kernel_probe.cpp, target zelquant_kernel_probe), for bsp.

The exact values come from mpmath (40 significant digits) evaluated at the very
doubles the library was given. --check regenerates the report's text and
fails if FILE differs from it (the report is deterministic: the library's
results are defined bit for bit).
"""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile

import mpmath

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "python"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "model"))
import greeks_model  # noqa: E402
import zelquant  # noqa: E402

mpmath.mp.dps = 40
BOUND = 7.5e-8
X_LO, X_HI, X_STEP = -9.0, 9.0, 1e-3
IV_SECTION = "\n## Implied volatility\n"


def exact_cdf(x):
    return mpmath.ncdf(mpmath.mpf(x))


def exact_call(S, K, T, r, sigma):
    S, K, T, r, sigma = (mpmath.mpf(v) for v in (S, K, T, r, sigma))
    v = mpmath.sqrt(T) * sigma
    d1 = (mpmath.log(S / K) + T * r) / v + v / 2
    return S * mpmath.ncdf(d1) - K * mpmath.exp(-r * T) * mpmath.ncdf(d1 - v)


def exact_put(S, K, T, r, sigma):
    S, K, T, r, sigma = (mpmath.mpf(v) for v in (S, K, T, r, sigma))
    v = mpmath.sqrt(T) * sigma
    d1 = (mpmath.log(S / K) + T * r) / v + v / 2
    return K * mpmath.exp(-r * T) * mpmath.ncdf(v - d1) - S * mpmath.ncdf(-d1)


def cdf_errors(lib):
    n = int(round((X_HI - X_LO) / X_STEP))
    xs = [X_LO + i * X_STEP for i in range(n + 1)]
    return [(x, float(mpmath.mpf(lib.cdfN_simple(x)) - exact_cdf(x))) for x in xs]


def refine_max(lib, x0, half_width=2 * X_STEP, steps=4000):
    best = (0.0, x0)
    for i in range(steps + 1):
        x = x0 - half_width + 2 * half_width * i / steps
        err = float(mpmath.mpf(lib.cdfN_simple(x)) - exact_cdf(x))
        if abs(err) > abs(best[0]):
            best = (err, x)
    return best


def bits(x):
    return struct.unpack("<q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<q", b))[0]


def threshold(lib, lo, hi, is_flat):
    """The double nearest lo at which is_flat(cdfN_simple(x)) starts and holds
    up to hi (bisection on the doubles, checked 10^4 doubles either side)."""
    a, b = bits(lo), bits(hi)  # both positive or both negative, same order
    step = 1 if a < b else -1
    lo_b, hi_b = (a, b) if a < b else (b, a)
    assert not is_flat(lib.cdfN_simple(lo)) and is_flat(lib.cdfN_simple(hi))
    while hi_b - lo_b > 1:
        mid = (lo_b + hi_b) // 2
        # Moving from lo towards hi: flat at mid means the start is at or before it.
        if is_flat(lib.cdfN_simple(from_bits(mid))) == (step == 1):
            hi_b = mid
        else:
            lo_b = mid
    t = hi_b if step == 1 else lo_b
    for k in range(1, 10001):
        assert is_flat(lib.cdfN_simple(from_bits(t + step * k))), "not monotone after"
        assert not is_flat(lib.cdfN_simple(from_bits(t - step * k))), "not monotone before"
    return from_bits(t)


def price_grid():
    moneyness = [0.5 + 0.025 * i for i in range(61)]  # S/K from 0.5 to 2
    vols = [0.05 + 0.025 * j for j in range(39)]      # sigma from 5% to 100%
    return moneyness, vols


def price_errors(lib, K=100.0, T=1.0, r=0.05):
    moneyness, vols = price_grid()
    rows = []
    for m in moneyness:
        for s in vols:
            S = m * K
            got = lib.bsc(S, K, T, r, s)
            exact = exact_call(S, K, T, r, s)
            rows.append((m, s, got, float(exact), float(mpmath.mpf(got) - exact)))
    return rows


# The traders' view: bsc's error as the error of the volatility it implies.
# K = 100, r = 0.05, sigma = 0.2; S/K from 0.5 to 1.5, T from one day to ten
# years on a log scale.
IV_K, IV_R, IV_SIGMA = 100.0, 0.05, 0.2
IV_MIN_PRICE = 0.01  # a cent on a strike of 100


def iv_grid():
    moneyness = [0.5 + 0.025 * i for i in range(41)]
    times = [(1.0 / 365) * 3650.0 ** (j / 30) for j in range(31)]
    return moneyness, times


def exact_vega(S, K, T, r, sigma):
    S, K, T, r, sigma = (mpmath.mpf(v) for v in (S, K, T, r, sigma))
    v = mpmath.sqrt(T) * sigma
    d1 = (mpmath.log(S / K) + T * r) / v + v / 2
    return S * mpmath.npdf(d1) * mpmath.sqrt(T)


def implied_vol(price, S, K, T, r, sigma0):
    """The sigma at which the exact Black-Scholes price is `price`, or None
    where no volatility gives it: a price of 0, or a time value (the price
    above S - K e^(-rT)) within 16 ulp of S and K, which is rounding alone.
    Newton's method in 40 digits from sigma0, kept inside a bracket
    that bisection narrows where a step would leave it (the price rises with
    sigma)."""
    p = mpmath.mpf(price)
    lower = max(mpmath.mpf(0), S - K * mpmath.exp(-mpmath.mpf(r) * T))
    if not lower + 16 * math.ulp(max(S, K)) < p < S:
        return None
    lo, hi = mpmath.mpf("1e-4"), mpmath.mpf(10)
    if not exact_call(S, K, T, r, lo) < p < exact_call(S, K, T, r, hi):
        return None
    s = mpmath.mpf(sigma0)
    for _ in range(400):
        f = exact_call(S, K, T, r, s) - p
        if f > 0:
            hi = s
        else:
            lo = s
        vega = exact_vega(S, K, T, r, s)
        nxt = s - f / vega if vega > 0 else (lo + hi) / 2
        if not lo < nxt < hi:
            nxt = (lo + hi) / 2
        if abs(nxt - s) < mpmath.mpf(10) ** -30:
            return nxt
        s = nxt
    raise RuntimeError(f"no implied volatility found for {price} at S = {S}, T = {T}")


def iv_error_bp(lib, S, T):
    """(bsc price, its relative error, implied-volatility error in basis
    points of volatility or None)."""
    got = lib.bsc(S, IV_K, T, IV_R, IV_SIGMA)
    exact = exact_call(S, IV_K, T, IV_R, IV_SIGMA)
    rel = float((mpmath.mpf(got) - exact) / exact) if exact > 0 else None
    s = implied_vol(got, S, IV_K, T, IV_R, IV_SIGMA)
    bp = None if s is None else float((s - mpmath.mpf(IV_SIGMA)) * 10000)
    return got, rel, bp


def iv_errors(lib):
    moneyness, times = iv_grid()
    return [(m, T, *iv_error_bp(lib, m * IV_K, T)) for T in times for m in moneyness]


def fmt(x, digits=3):
    return f"{x:.{digits}e}".replace("e-0", "e-").replace("e+0", "e+")


IV_PLOT_RANGE = 1.0  # basis points either side; beyond, the colour saturates


def write_grid(path, rows):
    """A gnuplot grid file from (row key, line) pairs: a blank line between rows."""
    with open(path, "w") as f:
        last = None
        for key, line in rows:
            if last is not None and key != last:
                f.write("\n")
            f.write(line + "\n")
            last = key


def write_plots(docs, cdf, prices, ivs):
    with tempfile.TemporaryDirectory() as tmp:
        cdf_dat = os.path.join(tmp, "cdf.dat")
        with open(cdf_dat, "w") as f:
            for x, e in cdf:
                f.write(f"{x:.6f} {e * 1e8:.6f}\n")
        grid_dat = os.path.join(tmp, "price.dat")
        write_grid(grid_dat, ((m, f"{m:.4f} {s:.4f} {e * 1e6:.6f}") for m, s, _, _, e in prices))
        iv_dat = os.path.join(tmp, "iv.dat")
        write_grid(iv_dat, ((T, f"{m:.4f} {T:.8f} {'NaN' if bp is None else f'{bp:.6f}'}")
                            for m, T, _, _, bp in ivs))
        script = f"""
set terminal pngcairo size 1000,560 font "DejaVu Sans,11"
set output "{os.path.join(docs, 'accuracy-cdf.png')}"
set title "cdfN\\\\_simple(x) − N(x), exact N from mpmath"
set xlabel "x"
set ylabel "error (10^{{-8}})"
set xrange [-9:9]
set yrange [-8.5:8.5]
set grid
set key top left box opaque
plot "{cdf_dat}" using 1:2 with lines lw 1.5 lc rgb "#1f77b4" title "error", \\
     7.5 with lines dt 2 lc rgb "#d62728" title "±7.5·10^{{-8}} bound", \\
     -7.5 with lines dt 2 lc rgb "#d62728" notitle

set output "{os.path.join(docs, 'accuracy-price.png')}"
set terminal pngcairo size 1000,640 font "DejaVu Sans,11"
set title "bsc − exact Black–Scholes price (K = 100, T = 1, r = 0.05), in 10^{{-6}}"
set xlabel "moneyness S/K"
set ylabel "volatility σ"
set xrange [0.5:2]
set yrange [0.05:1]
set grid front
unset key
set view map
set palette defined (-1 "#2166ac", 0 "#f7f7f7", 1 "#b2182b")
set cbrange [-{max(abs(p[4]) for p in prices) * 1e6:.3f}:{max(abs(p[4]) for p in prices) * 1e6:.3f}]
set cblabel "error (10^{{-6}})"
splot "{grid_dat}" using 1:2:3 with pm3d

set output "{os.path.join(docs, 'accuracy-iv.png')}"
set title "bsc's error as implied-volatility error, in vol basis points (K = 100, r = 0.05, σ = 0.2)"
set xlabel "moneyness S/K"
set ylabel "time to expiry T (years)"
set xrange [0.5:1.5]
set yrange [{1 / 365}:10]
set logscale y
set ytics ("1 day" {1 / 365}, "1 week" {7 / 365}, "1 month" {1 / 12}, "3 months" 0.25, "1 year" 1, "10 years" 10)
set datafile missing "NaN"
set palette defined (-1 "#2166ac", 0 "#f7f7f7", 1 "#b2182b")
set cbrange [-{IV_PLOT_RANGE}:{IV_PLOT_RANGE}]
set cblabel "implied-volatility error (vol bp; saturates beyond ±{IV_PLOT_RANGE:g}; blank: none implied)"
splot "{iv_dat}" using 1:2:(($3 > {IV_PLOT_RANGE}) ? {IV_PLOT_RANGE} : ($3 < -{IV_PLOT_RANGE}) ? -{IV_PLOT_RANGE} : $3) with pm3d
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)


def iv_section(lib, ivs, w):
    moneyness, times = iv_grid()
    w("## bsc as implied-volatility error")
    w("")
    w("A trader reads a price through the volatility it implies. For each price bsc gives,")
    w("the implied volatility is the σ at which the exact Black–Scholes price equals it")
    w("(Newton's method in 40 digits, mpmath); its error is that σ minus the σ bsc was")
    w("given, in basis points of volatility (1 vol bp = 0.0001, so 0.2 is 2000 vol bp).")
    w(f"K = {IV_K:g}, r = {IV_R:g}, σ = {IV_SIGMA:g}; S/K from {moneyness[0]:g} to {moneyness[-1]:g} in steps of 0.025,")
    w(f"T from one day to ten years in {len(times)} steps even on a log scale ({len(ivs)} prices).")
    w("")
    defined = [c for c in ivs if c[4] is not None]
    def time_value(c):
        return c[2] - max(0.0, c[0] * IV_K - IV_K * math.exp(-IV_R * c[1]))
    quoted = [c for c in defined if time_value(c) >= IV_MIN_PRICE]
    worst_q = max(quoted, key=lambda c: abs(c[4]))
    worst = max(defined, key=lambda c: abs(c[4]))
    w("| | |")
    w("|---|---|")
    w(f"| largest error, time value {IV_MIN_PRICE:g} or more | {worst_q[4]:+.3f} vol bp at S/K = {worst_q[0]:g}, T = {worst_q[1]:.4g} (price {worst_q[2]:.4g}) |")
    w(f"| largest error, any time value | {worst[4]:+.3f} vol bp at S/K = {worst[0]:g}, T = {worst[1]:.4g} (price {worst[2]:.4g}) |")
    w(f"| prices with no implied volatility | {len(ivs) - len(defined)} of {len(ivs)} |")
    w("")
    w("The time value is the price above its floor S − K·e^(−rT) (or 0). Where it is 0,")
    w("or within 16 ulp of S and K (rounding alone: deep in or out of the money, short")
    w("dated), no volatility is implied.")
    w("")
    w("The price error is that of the polynomial, at most 7.5·10⁻⁸·(S + K·e^(−rT)) in")
    w("absolute terms; divided by vega (S·φ(d1)·√T) it becomes the volatility error. Vega")
    w("is small where the option is short-dated or far from the money in standard")
    w("deviations (|ln(S/K)| against σ√T), and there a small price carries a large")
    w("volatility error. For the same S/K of 0.85, the volatility error grows as T shrinks:")
    w("")
    w("| S | T | bsc | relative price error | implied-volatility error (vol bp) |")
    w("|---:|---:|---:|---:|---:|")
    for S, T in ((55.0, 1.0), (85.0, 1.0), (85.0, 0.25), (85.0, 0.1), (85.0, 0.02),
                 (100.0, 1.0), (100.0, 1.0 / 365), (110.0, 7.0 / 365)):
        got, rel, bp = iv_error_bp(lib, S, T)
        w(f"| {S:g} | {T:.4g} | {got:.6g} | {fmt(rel)} | {'none' if bp is None else f'{bp:+.3f}'} |")
    w("")
    w("On the grid, in vol bp:")
    w("")
    cols = (0.8, 0.9, 0.95, 1.0, 1.05, 1.1, 1.2)
    w("| T \\ S/K | " + " | ".join(f"{m:g}" for m in cols) + " |")
    w("|---|" + "---:|" * len(cols))
    by_key = {(round(m, 6), round(T, 10)): bp for m, T, _, _, bp in ivs}
    for j in range(0, len(times), 5):
        T = times[j]
        cells = []
        for m in cols:
            bp = by_key[(round(m, 6), round(T, 10))]
            cells.append("none" if bp is None else f"{bp:+.3f}")
        w(f"| {T:.4g} | " + " | ".join(cells) + " |")
    w("")
    w("![bsc error as implied-volatility error](accuracy-iv.png)")
    w("")


PARITY_SETS = 10**6


def put_section(lib, bsp, w):
    """bsp against the exact put, its tail, and its parity with bsc."""
    K, T, r = 100.0, 1.0, 0.05
    moneyness, vols = price_grid()
    errors = []
    for m in moneyness:
        for s in vols:
            got = bsp(m * K, K, T, r, s)
            exact = exact_put(m * K, K, T, r, s)
            errors.append((m, s, got, float(exact), float(mpmath.mpf(got) - exact)))
    worst = max(errors, key=lambda p: abs(p[4]))
    w("## bsp against the exact Black–Scholes put")
    w("")
    w("`bsp(S, K, T, r, sigma)` (not an export of the module: the kernel beside it, for the")
    w("bindings) is bsc's sequence with N(−d1) and N(−d2) for N(d1) and N(d2). N(−d) is the")
    w("polynomial's own lower tail z·t where it is small (d ≥ 0), not 1 − N(d): so far out of the")
    w("money the put keeps the polynomial's relative accuracy, where the parity form")
    w("bsc − S + K·e^(−rT) is rounding noise. Same grid as the call:")
    w("")
    w("| | |")
    w("|---|---|")
    w(f"| largest absolute error | {fmt(abs(worst[4]))} at S/K = {worst[0]:g}, σ = {worst[1]:g} |")
    w(f"| same, relative to the strike | {fmt(abs(worst[4]) / 100)} |")
    w("")
    w("Out of the money (K = 100, T = 1, r = 0.05, σ = 0.2), against the exact put in 40 digits, and")
    w("against the real function that bsp rounds (the polynomial N with exact arithmetic):")
    w("")
    w("| S | bsp | exact put | relative error | bsp against its real function | bsc − S + K·e^(−rT) |")
    w("|---:|---:|---:|---:|---:|---:|")
    mp = mpmath.MPContext()
    mp.prec = 200
    for S in (100.0, 130.0, 160.0, 200.0, 250.0, 300.0, 400.0, 500.0):
        got = bsp(S, K, T, r, 0.2)
        exact = exact_put(S, K, T, r, 0.2)
        real = greeks_model.exact_price(mp, mp.mpf(S), mp.mpf(K), mp.mpf(T), mp.mpf(r), mp.mpf(0.2), True)
        parity = lib.bsc(S, K, T, r, 0.2) - S + K * math.exp(-r * T)
        w(f"| {S:g} | {got:.6g} | {float(exact):.6g} | {fmt(float((mpmath.mpf(got) - exact) / exact))} | "
          f"{fmt(float((mp.mpf(got) - real) / real))} | {parity:.3g} |")
    w("")
    w("Far out of the money the relative error against the exact put is the polynomial's own in")
    w("the tail (its error is absolute, 7.5·10⁻⁸, so relative to a small tail it grows); bsp")
    w("rounds its own real function to about 10⁻¹³ there, the rounding of d² in the")
    w("exponential.")
    w("")
    import random
    rng = random.Random(31)
    worst_gap, at = 0.0, None
    for _ in range(PARITY_SETS):
        S = 100.0 * math.exp(rng.uniform(-4.0, 4.0))
        T, rr, s = rng.uniform(0.0, 5.0), rng.uniform(-0.05, 0.15), rng.uniform(0.01, 1.5)
        DK = math.exp(-(T * rr)) * K
        gap = abs((lib.bsc(S, K, T, rr, s) - bsp(S, K, T, rr, s)) - (S - DK)) / (2.0**-53 * (S + DK))
        if gap > worst_gap:
            worst_gap, at = gap, (S, T, rr, s)
    w(f"Put-call parity: bsc − bsp = S − K·e^(−rT) holds exactly in real arithmetic; in doubles, on")
    w(f"{PARITY_SETS:,} random sets (K = 100, S/K from e^−4 to e^4, T up to 5, r from −0.05 to 0.15,")
    w(f"σ from 0.01 to 1.5), the gap is at most {worst_gap:.2f} units of 2^−53·(S + K·e^(−rT))")
    w(f"(S = {at[0]:.4g}, T = {at[1]:.3g}, r = {at[2]:.3g}, σ = {at[3]:.3g}); the stated bound is 8 units,")
    w("2^−50·(S + K·e^(−rT)) (`tests/put_test.cpp` checks it on a table and 20,000 sets).")
    w("")


def report(lib, bsp, cdf, peak, t_one, t_zero, prices, ivs):
    err, x_at = peak
    lines = []
    w = lines.append
    w("# Accuracy")
    w("")
    w("Generated by `scripts/accuracy.sh` from the built library; the exact values are")
    w("mpmath's (40 digits) at the same double arguments. Do not edit by hand.")
    w("")
    w("## cdfN_simple against the exact normal distribution")
    w("")
    w(f"Over x in [{X_LO:g}, {X_HI:g}] in steps of {X_STEP:g}, refined to 10⁻⁶ around the peak:")
    w("")
    w("| | |")
    w("|---|---|")
    w(f"| largest error \\|cdfN_simple(x) − N(x)\\| | {fmt(abs(err))} at x = {x_at:.6f} |")
    w(f"| bound of the polynomial (Abramowitz & Stegun 26.2.17) | {fmt(BOUND, 1)} |")
    w(f"| largest error / bound | {abs(err) / BOUND:.4f} |")
    most_pos = max(cdf, key=lambda p: p[1])
    most_neg = min(cdf, key=lambda p: p[1])
    w(f"| most positive error on the grid | {fmt(most_pos[1])} at x = {most_pos[0]:.3f} |")
    w(f"| most negative error on the grid | {fmt(most_neg[1])} at x = {most_neg[0]:.3f} |")
    w("")
    w("The error is antisymmetric, as cdfN_simple(−x) = 1 − cdfN_simple(x). It is absolute:")
    w("in the lower tail, where N(x) itself is small, the relative error grows.")
    w("")
    w("| x | cdfN_simple(x) | N(x) | error | relative error |")
    w("|---:|---:|---:|---:|---:|")
    for x in (-8.0, -6.0, -4.0, -3.0, -1.96, -1.0, 0.0, 1.0, 1.96, 3.0):
        got = lib.cdfN_simple(x)
        exact = exact_cdf(x)
        e = float(mpmath.mpf(got) - exact)
        w(f"| {x:g} | {got:.12g} | {float(exact):.12g} | {fmt(e)} | {fmt(float(e / exact))} |")
    w("")
    w("![cdfN_simple error](accuracy-cdf.png)")
    w("")
    w("## Where cdfN_simple becomes exactly 0 and 1")
    w("")
    w("Found by bisection over the doubles, and checked to hold for the next 10⁴ doubles")
    w("outwards (and not for the 10⁴ before it):")
    w("")
    w("| | x (decimal) | x (hex) | exact N(x) |")
    w("|---|---:|---:|---:|")
    below = math.nextafter(t_one, 0.0)
    w(f"| smallest x with cdfN_simple(x) = 1 | {t_one!r} | `{t_one.hex()}` | 1 − {fmt(float(1 - exact_cdf(t_one)))} |")
    w(f"| largest x with cdfN_simple(x) = 0 | {t_zero!r} | `{t_zero.hex()}` | {fmt(float(exact_cdf(t_zero)))} |")
    w("")
    w(f"Just below, cdfN_simple({below!r}) = 1 − {fmt(1 - lib.cdfN_simple(below))} and")
    w(f"cdfN_simple({-below!r}) = {fmt(lib.cdfN_simple(-below))}.")
    w("")
    w("## bsc against the exact Black–Scholes price")
    w("")
    moneyness, vols = price_grid()
    w(f"K = 100, T = 1, r = 0.05; S/K from {moneyness[0]:g} to {moneyness[-1]:g} in steps of 0.025,")
    w(f"σ from {vols[0]:g} to {vols[-1]:g} in steps of 0.025 ({len(prices)} prices). The exact price is")
    w("S·N(d1) − K·e^(−rT)·N(d2) evaluated in 40 digits.")
    w("")
    worst = max(prices, key=lambda p: abs(p[4]))
    rel = [p for p in prices if p[3] > 0.01]
    worst_rel = max(rel, key=lambda p: abs(p[4] / p[3]))
    w("| | |")
    w("|---|---|")
    w(f"| largest absolute error | {fmt(abs(worst[4]))} at S/K = {worst[0]:g}, σ = {worst[1]:g} |")
    w(f"| same, relative to the strike | {fmt(abs(worst[4]) / 100)} |")
    w(f"| largest relative error (prices above 0.01) | {fmt(abs(worst_rel[4] / worst_rel[3]))} at S/K = {worst_rel[0]:g}, σ = {worst_rel[1]:g} |")
    w(f"| bound from the polynomial's, 7.5·10⁻⁸·(S + K·e^(−rT)), at that S | {fmt(BOUND * (worst[0] * 100 + 100 * math.exp(-0.05)))} |")
    w("")
    w("| S | σ | bsc | exact | error |")
    w("|---:|---:|---:|---:|---:|")
    for m, s in ((0.8, 0.2), (1.0, 0.2), (1.2, 0.2), (1.0, 0.05), (1.0, 0.5), (1.5, 1.0)):
        S = m * 100
        got = lib.bsc(S, 100, 1, 0.05, s)
        exact = exact_call(S, 100, 1, 0.05, s)
        w(f"| {S:g} | {s:g} | {got:.10f} | {float(exact):.10f} | {fmt(float(mpmath.mpf(got) - exact))} |")
    w("")
    w("![bsc error](accuracy-price.png)")
    w("")
    put_section(lib, bsp, w)
    iv_section(lib, ivs, w)
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("library")
    p.add_argument("--docs", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs"))
    p.add_argument("--kernels", required=True, metavar="PROBE")
    p.add_argument("--no-plots", action="store_true")
    p.add_argument("--check", metavar="FILE")
    args = p.parse_args()
    lib = zelquant.Library(os.path.abspath(args.library))
    bsp, _ = greeks_model.load(os.path.abspath(args.kernels))

    cdf = cdf_errors(lib)
    x0 = max(cdf, key=lambda e: abs(e[1]))[0]
    peak = refine_max(lib, x0)
    t_one = threshold(lib, 8.0, 9.0, lambda v: v == 1.0)
    t_zero = threshold(lib, -8.0, -9.0, lambda v: v == 0.0)
    prices = price_errors(lib)
    ivs = iv_errors(lib)
    text = report(lib, bsp, cdf, peak, t_one, t_zero, prices, ivs)

    # The page ends with the implied-volatility section, which
    # scripts/implied_vol_accuracy.py writes from the Python package: kept as
    # it is, and left out of the comparison.
    def own_part(page):
        at = page.find(IV_SECTION)
        return page if at < 0 else page[:at]

    if args.check:
        with open(args.check, encoding="utf-8") as f:
            if own_part(f.read()) != text:
                raise SystemExit(f"{args.check} is not what the library measures now: run scripts/accuracy.sh")
        print(f"{args.check} is current")
        return
    os.makedirs(args.docs, exist_ok=True)
    path = os.path.join(args.docs, "accuracy.md")
    tail = ""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            page = f.read()
        tail = page[len(own_part(page)) + 1:]
    with open(path, "w", encoding="utf-8") as f:
        f.write(text + ("\n" + tail if tail else ""))
    if not args.no_plots:
        write_plots(args.docs, cdf, prices, ivs)
    print(f"wrote {os.path.join(args.docs, 'accuracy.md')}")


if __name__ == "__main__":
    main()
