#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The put and the Greeks (src/kernels/put.h, greeks.h), step by step in
Python floats, and the real function they round, in mpmath.

    greeks_model.py path/to/libzelquant_kernel_probe.so [--correctly-rounded]
    greeks_model.py path/to/libzelquant_kernel_probe.so --textbook

--textbook prints, instead of testing, how far the Greeks are from the
textbook forms with the exact distribution (the table of docs/greeks.md).

1. Bits: the kernels (through the test library kernel_probe.cpp) and the
   model of their steps agree bit for bit, as step_model.py proves for bsc.
2. Slopes: each Greek against the derivative of the real function that
   bsc and bsp round (the polynomial N, exact exp and log, no rounding),
   taken by mpmath's numerical differentiation at 120 bits, within the
   bound BOUND states.
"""
import ctypes
import itertools
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import step_model as sm  # noqa: E402

NAMES = ("delta", "gamma", "vega", "theta", "rho")
P, B = 0.2316419, (0.31938153, 0.356563782, 1.781477937, 1.821255978, 1.330274429)


# ---- The steps, in Python floats (the kernels' order of operations) ----

def tail_parts(x):
    z = sm.exp((x * x) * -0.5) * 0.3989422804014327
    a = math.fabs(x)
    k = 1.0 / (a * P + 1.0)
    t = k * B[4]
    t = t - B[3]
    t = t * k
    t = t + B[2]
    t = t * k
    t = t - B[1]
    t = t * k
    t = t + B[0]
    t = t * k
    return z, a, k, t


def cdf_from_parts(x, f):
    q = 1.0 - f[0] * f[3]
    return 1.0 - q if x < 0.0 else q


def complement_from_parts(x, f):
    zt = f[0] * f[3]
    return 1.0 - zt if x < 0.0 else zt


def bsp(S, K, T, r, sigma):
    v = math.sqrt(T) * sigma
    g = T * r
    L = sm.log(S / K)
    D = sm.exp(-g)
    d1 = sm.d1_of(L + g, v)
    d2 = d1 - v
    M1 = complement_from_parts(d1, tail_parts(d1))
    M2 = complement_from_parts(d2, tail_parts(d2))
    return (M2 * D) * K - M1 * S


def zero_where(cond, x):
    return 0.0 if cond else x


def quotient_or_zero(a, b):
    if a == 0.0:
        return 0.0
    try:
        return a / b
    except ZeroDivisionError:
        return math.nan if math.isnan(a) else math.copysign(math.inf, a) * math.copysign(1.0, b)


def product_or_zero(z, m):
    return 0.0 if z == 0.0 else z * m


def slope_of(x, f):
    z, a, k, t = f
    t1 = k * (5.0 * B[4])
    t1 = t1 - 4.0 * B[3]
    t1 = t1 * k
    t1 = t1 + 3.0 * B[2]
    t1 = t1 * k
    t1 = t1 - 2.0 * B[1]
    t1 = t1 * k
    t1 = t1 + B[0]
    pk = P * k
    A = pk * k
    m = a * t + A * t1
    t2 = k * (20.0 * B[4])
    t2 = t2 - 12.0 * B[3]
    t2 = t2 * k
    t2 = t2 + 6.0 * B[2]
    t2 = t2 * k
    t2 = t2 - 2.0 * B[1]
    dm = t - A * ((a + (pk + pk)) * t1 + A * t2)
    return product_or_zero(z, m), product_or_zero(z, (-dm if x < 0.0 else dm) - x * m)


def greeks(S, K, T, r, sigma, put):
    root_T = math.sqrt(T)
    v = root_T * sigma
    g = T * r
    L = sm.log(S / K)
    D = sm.exp(-g)
    d1 = sm.d1_of(L + g, v)
    d2 = d1 - v
    f1, f2 = tail_parts(d1), tail_parts(d2)
    (n1, dn1), (n2, dn2) = slope_of(d1, f1), slope_of(d2, f2)
    DK = D * K
    Sv = S * v
    Wv = quotient_or_zero(S * n1 - DK * n2, v)
    WS = Wv / S
    G = S * dn1 - DK * dn2
    dv = S * n1 - product_or_zero(Wv, d1)
    if put:
        delta = WS - complement_from_parts(d1, f1)
        R = Wv - DK * complement_from_parts(d2, f2)
    else:
        delta = cdf_from_parts(d1, f1) + WS
        R = Wv + DK * cdf_from_parts(d2, f2)
    gamma = quotient_or_zero((n1 + n1) + quotient_or_zero(G, Sv), Sv) - WS / S
    theta = -(r * R + quotient_or_zero((dv * sigma) * 0.5, root_T))
    return delta, gamma, root_T * dv, theta, T * R


# ---- The real function, in mpmath ----

def _tail(mp, x):
    """z t of the polynomial in real arithmetic: N(x) below zero, 1 - N(x)
    from zero up."""
    a = abs(x)
    k = 1 / (a * P + 1)
    return mp.exp(-x * x / 2) / mp.sqrt(2 * mp.pi) * k * (
        B[0] + k * (-B[1] + k * (B[2] + k * (-B[3] + k * B[4]))))


def _d(mp, S, K, T, r, sigma):
    v = mp.sqrt(T) * sigma
    d1 = (mp.log(S / K) + r * T) / v + v / 2
    return d1, d1 - v, mp.exp(-r * T)


def exact_price(mp, S, K, T, r, sigma, put):
    """The real function bsc (bsp) rounds: the polynomial N, exact exp, log
    and sqrt, no rounding (at mp's precision)."""
    d1, d2, D = _d(mp, S, K, T, r, sigma)
    N = lambda x: 1 - _tail(mp, x) if x >= 0 else _tail(mp, x)  # noqa: E731
    M = lambda x: _tail(mp, x) if x >= 0 else 1 - _tail(mp, x)  # noqa: E731
    if put:
        return M(d2) * D * K - M(d1) * S
    return N(d1) * S - N(d2) * D * K


def exact_greeks(mp, S, K, T, r, sigma, put):
    """The five derivatives of exact_price (theta = -d/dT). The price is
    a S - b D K (a, b 0 or +-1 by the signs of d1 and d2 at the point) plus
    terms in z t, which are differentiated by mpmath.diff: so the slope of a
    time value far below the price keeps its digits."""
    S, K, T, r, sigma = (mp.mpf(x) for x in (S, K, T, r, sigma))
    d1, d2, D = _d(mp, S, K, T, r, sigma)
    # N(d) = [d >= 0] - sign(d) z t, 1 - N(d) = [d < 0] + sign(d) z t, sign(0) = +1.
    s1, s2 = (1 if d1 >= 0 else -1), (1 if d2 >= 0 else -1)
    if put:
        a, b, c1, c2 = -(d1 < 0), -(d2 < 0), -s1, -s2
    else:
        a, b, c1, c2 = (d1 >= 0), (d2 >= 0), -s1, -s2

    def f(S, K, T, r, sigma):
        x1, x2, D = _d(mp, S, K, T, r, sigma)
        return c1 * _tail(mp, x1) * S - c2 * _tail(mp, x2) * D * K
    DK = D * K
    return (a + mp.diff(lambda x: f(x, K, T, r, sigma), S),
            mp.diff(lambda x: f(x, K, T, r, sigma), S, 2),
            mp.diff(lambda x: f(S, K, T, r, x), sigma),
            -b * r * DK - mp.diff(lambda x: f(S, K, x, r, sigma), T),
            b * T * DK + mp.diff(lambda x: f(S, K, T, x, sigma), r))


def textbook_greeks(mp, S, K, T, r, sigma, put):
    """The closed forms with the exact distribution (phi(d1) for N'(d1))."""
    S, K, T, r, sigma = (mp.mpf(x) for x in (S, K, T, r, sigma))
    v = mp.sqrt(T) * sigma
    d1 = (mp.log(S / K) + r * T) / v + v / 2
    d2 = d1 - v
    D = mp.exp(-r * T)
    pdf1 = mp.npdf(d1)
    sgn = -1 if put else 1
    delta = mp.ncdf(d1) - (1 if put else 0)
    gamma = pdf1 / (S * v)
    vega = S * pdf1 * mp.sqrt(T)
    theta = -S * pdf1 * sigma / (2 * mp.sqrt(T)) - sgn * r * K * D * mp.ncdf(sgn * d2)
    rho = sgn * T * K * D * mp.ncdf(sgn * d2)
    return delta, gamma, vega, theta, rho


# The bound the Greeks keep against exact_greeks, in units of 2^-53 times
# each Greek's scale (scales): the size of the double terms it is formed
# from. Their rounding, and above all the cancellation in
# W = S n(d1) - D K n(d2), whose two terms agree to the polynomial's error
# and each carry a relative error of about (1 + d^2) 2^-53 (the rounding of
# d and of d^2 / 2 before the exp), then divided by v, make it up; in gamma
# also n'(d), whose terms cancel near d = 0 to its small value there. With
# f = S phi(d1) (1 + d1^2):
#   delta  1 + f / (S v)
#   gamma  f (1 + (1 + |d1|) / v) / (S^2 v)
#   vega   sqrt(T) f (1 + |d1| / v)
#   rho    T (f / v + D K)
#   theta  |r| (f / v + D K) + f (1 + |d1| / v) sigma / (2 sqrt(T))
BOUND = 32


def scales(S, K, T, r, sigma):
    v = math.sqrt(T) * sigma
    d1 = (math.log(S / K) + r * T) / v + v / 2
    Sphi = S * math.exp(-d1 * d1 / 2) * 0.3989422804014327 * (1.0 + d1 * d1)
    spread = 1.0 + abs(d1) / v
    DK = math.exp(-r * T) * K
    units = 2.0 ** -53
    return tuple(max(units * x, 2.0 ** -1060) for x in (
        1.0 + Sphi / S / v, Sphi * (spread + 1.0 / v) / (S * v) / S, math.sqrt(T) * Sphi * spread,
        abs(r) * (Sphi / v + DK) + Sphi * spread * sigma / (2 * math.sqrt(T)), T * (Sphi / v + DK)))


def grid():
    """Moneyness 0.25 to 4, a day to 10 years, sigma 2 % to 150 %."""
    for S, T, r, sigma in itertools.product(
            (25.0, 60.0, 85.0, 99.0, 100.0, 101.5, 120.0, 170.0, 400.0),
            (1.0 / 365, 0.1, 0.5, 1.0, 3.0, 10.0), (-0.01, 0.0, 0.05), (0.02, 0.2, 0.45, 1.5)):
        yield S, 100.0, T, r, sigma


def load(path):
    lib = ctypes.CDLL(path)
    d = ctypes.c_double
    lib.zq_probe_bsp.argtypes = [d] * 5
    lib.zq_probe_bsp.restype = d
    lib.zq_probe_greeks.argtypes = [d] * 5 + [ctypes.c_int, ctypes.POINTER(d)]
    lib.zq_probe_greeks.restype = None

    def greeks_of(S, K, T, r, sigma, put):
        out = (d * 5)()
        lib.zq_probe_greeks(S, K, T, r, sigma, int(put), out)
        return tuple(out)
    return lib.zq_probe_bsp, greeks_of


def main(path):
    import mpmath
    probe_bsp, probe_greeks = load(path)
    failures = []
    checked = 0

    def check(what, got, want):
        nonlocal checked
        checked += 1
        if sm.bits(got) != sm.bits(want) and not (math.isnan(got) and math.isnan(want)):
            failures.append(f"{what}: library {got!r} ({got.hex()}), model {want!r} ({want.hex()})")

    # Bits, on the grid and on the zero-v edges.
    cases = list(grid())
    for S, K, r in itertools.product((80.0, 100.0, 125.0), (100.0,), (0.0, 0.05)):
        for T, v in ((0.0, 0.2), (-0.0, 0.2), (1.0, 0.0), (1.0, -0.0), (1e-300, 1e-200)):
            cases.append((S, K, T, r, v))
    cases += [(10.0, 100.0, 1.0, 0.05, 0.2), (1000.0, 100.0, 0.25, 0.05, 0.1)]
    for a in cases:
        check(f"bsp{a}", probe_bsp(*a), bsp(*a))
        for put in (False, True):
            for name, got, want in zip(NAMES, probe_greeks(*a, put), greeks(*a, put)):
                check(f"{name}{a} put={put}", got, want)

    # Slopes, against the real function's derivatives.
    mp = mpmath.MPContext()
    mp.prec = 120
    worst = [0.0] * 5
    for a in grid():
        scale = scales(*a)
        for put in (False, True):
            exact = exact_greeks(mp, *a, put)
            for i, (got, want) in enumerate(zip(probe_greeks(*a, put), exact)):
                err = float(abs(mp.mpf(got) - want)) / scale[i]
                worst[i] = max(worst[i], err)
                checked += 1
                if not err <= BOUND:
                    failures.append(f"{NAMES[i]}{a} put={put}: {got!r}, exact {mp.nstr(want, 17)}, "
                                    f"{err:.3g} units")
    print("largest error in units of 2^-53 x scale:", ", ".join(f"{n} {w:.3g}" for n, w in zip(NAMES, worst)))
    for f in failures[:20]:
        print("MISMATCH", f)
    print(f"{checked - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


def textbook(path):
    """The relative distance of each Greek from its textbook form, for calls
    with K = 100, T = 1, r = 0.05, sigma = 0.2 over S; and the largest over
    the grid where the Greek is above 1e-6 of its scale."""
    import mpmath
    _, probe_greeks = load(path)
    mp = mpmath.MPContext()
    mp.prec = 80

    def rel(ours, theirs):
        return float(abs((mp.mpf(ours) - theirs) / theirs)) if theirs != 0 else math.inf
    print("| S | d1 | " + " | ".join(NAMES) + " |")
    print("|---:|---:|" + "---:|" * 5)
    for S in (50.0, 70.0, 85.0, 100.0, 115.0, 130.0, 150.0, 200.0):
        a = (S, 100.0, 1.0, 0.05, 0.2)
        d1 = (math.log(S / 100.0) + 0.05) / 0.2 + 0.1
        ours, theirs = probe_greeks(*a, False), textbook_greeks(mp, *a, False)
        print(f"| {S:g} | {d1:.2f} | " + " | ".join(f"{rel(o, t):.1e}" for o, t in zip(ours, theirs)) + " |")
    a = (100.0, 100.0, 1.0, 0.05, 0.2)
    print("\n| | greeks | per 1 % or per day | textbook (exact N) |\n|---|---:|---:|---:|")
    for put in (False, True):
        ours, theirs = probe_greeks(*a, put), textbook_greeks(mp, *a, put)
        for i, name in enumerate(NAMES):
            if put and i in (1, 2):
                continue  # the call's, bit for bit
            per = {2: (100.0, "per 1 %"), 3: (365.0, "per day"), 4: (100.0, "per 1 %")}.get(i)
            label = name if i in (1, 2) else ("put " if put else "call ") + name
            cell = f"{ours[i] / per[0]:.9g} {per[1]}" if per else ""
            print(f"| {label} | {ours[i]:.9g} | {cell} | {mp.nstr(theirs[i], 9)} |")
    print()
    for bound in (1.0, 2.0, 3.0, 4.0):
        worst = [0.0] * 5
        for a in grid():
            S, K, T, r, sigma = a
            v = math.sqrt(T) * sigma
            d1 = (math.log(S / K) + r * T) / v + v / 2
            if abs(d1) > bound or abs(d1 - v) > bound:
                continue
            for put in (False, True):
                ours, theirs = probe_greeks(*a, put), textbook_greeks(mp, *a, put)
                for i in range(5):
                    worst[i] = max(worst[i], rel(ours[i], theirs[i]))
        print(f"largest over the grid where |d1|, |d2| <= {bound:g}: "
              + ", ".join(f"{n} {w:.1e}" for n, w in zip(NAMES, worst)))
    return 0


if __name__ == "__main__":
    if sys.argv[2:] == ["--textbook"]:
        sys.exit(textbook(sys.argv[1]))
    if sys.argv[2:] == ["--correctly-rounded"]:
        sm.exp, sm.log = sm.correctly_rounded("exp"), sm.correctly_rounded("log")
    elif sys.argv[2:]:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
