#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""An independent model of the kernels, step by step, in Python floats.

Python's float is an IEEE-754 double and its math.exp, math.log and math.sqrt
call the same C library the shared library uses, so the model and the library
must agree bit for bit on every argument: any reordering, fusing or change of
a constant in the library moves some result by a bit and fails here.

With --correctly-rounded the model's exp and log are the exact functions
rounded once to the nearest double (mpmath), which is what a library built
with its own exp and log (ZELQUANT_LIBM=own) must then match bit for bit.

    step_model.py path/to/libzelquant.so [--correctly-rounded]
"""
import fractions
import itertools
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "binary"))
import exports  # noqa: E402

exp, log = math.exp, math.log


def correctly_rounded(f):
    """f of a double, exactly enough, rounded once to the nearest double:
    200 bits leave no double undecided (the hardest cases of exp and log need
    about 160), and the exact fraction converts with one rounding, subnormal
    results included."""
    import mpmath
    ctx = mpmath.MPContext()
    ctx.prec = 200

    def rounded(x):
        if math.isnan(x) or math.isinf(x) or x == 0.0 or (f == "log" and x < 0.0):
            return math.exp(x) if f == "exp" else (math.log(x) if x > 0.0 else
                                                    -math.inf if x == 0.0 else math.nan)
        sign, man, e, bits = getattr(ctx, f)(ctx.mpf(x))._mpf_
        if man == 0 or e + bits <= -1075:  # below half the smallest subnormal
            return -0.0 if sign else 0.0
        if e + bits > 1024:
            return -math.inf if sign else math.inf
        q = fractions.Fraction(int(man) * 2 ** e) if e >= 0 else fractions.Fraction(int(man), 2 ** -e)
        try:
            return float(-q if sign else q)
        except OverflowError:  # rounds past the largest double
            return -math.inf if sign else math.inf
    return rounded


def pdfN(x):
    y = (x * x) * -0.5
    return exp(y) * 0.3989422804014327


def cdfN_simple(x):
    z = pdfN(x)
    a = math.fabs(x)
    k = 1.0 / (a * 0.2316419 + 1.0)
    t = k * 1.330274429
    t = t - 1.821255978
    t = t * k
    t = t + 1.781477937
    t = t * k
    t = t - 0.356563782
    t = t * k
    t = t + 0.31938153
    t = t * k
    q = 1.0 - z * t
    return 1.0 - q if x < 0.0 else q


def d1_of(u, v):
    """d1 from u = log(S/K) + g; where v is zero (either sign), its limit as v
    goes to +0: an infinity of u's sign, 0 where u is zero, NaN for NaN."""
    if v != 0.0:
        return u / v + v * 0.5
    if u == 0.0 or math.isnan(u):
        return 0.0 if u == 0.0 else u
    return math.copysign(math.inf, u)


def bsc(S, K, T, r, sigma):
    v = math.sqrt(T) * sigma
    g = T * r
    d1 = d1_of(log(S / K) + g, v)
    A = cdfN_simple(d1) * S
    d2 = d1 - v
    B = cdfN_simple(d2)
    D = exp(-g)
    return A - (B * D) * K


def bsc_testsum(S, K, T, r, sigma, n):
    total = 0.0
    if n < 0:
        return total
    for i in range(n + 1):
        q = 1 if i == n else 0
        total = bsc(S, float(q) + K, T, r, sigma) + total
    return total


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def main(path):
    lib = exports.load(path)

    checked = 0
    failures = []

    def check(what, got, want):
        nonlocal checked
        checked += 1
        if bits(got) != bits(want) and not (math.isnan(got) and math.isnan(want)):
            failures.append(f"{what}: library {got!r} ({got.hex()}), model {want!r} ({want.hex()})")

    xs = [i * 0.001 for i in range(-9500, 9501)] + [1e-300, 5e-324, 8.2940, 8.2945, 38.5, 38.7]
    for x in xs:
        check(f"pdfN({x!r})", lib.pdfN(x), pdfN(x))
        check(f"cdfN_simple({x!r})", lib.cdfN_simple(x), cdfN_simple(x))

    spots = [1.0, 10.0, 42.0, 50.0, 80.0, 99.5, 100.0, 100.25, 120.0, 250.0, 1e4]
    strikes = [1.0, 40.0, 90.0, 100.0, 101.0, 150.0, 1e4]
    times = [1.0 / 365, 0.25, 0.5, 1.0, 2.0, 10.0, 30.0]
    rates = [-0.01, 0.0, 0.01, 0.05, 0.1, 0.25]
    vols = [0.01, 0.1, 0.2, 0.3, 0.5, 1.0, 3.0]
    for S, K, T, r, v in itertools.product(spots, strikes, times, rates, vols):
        check(f"bsc({S}, {K}, {T}, {r}, {v})", lib.bsc(S, K, T, r, v), bsc(S, K, T, r, v))

    # Zero v: T or sigma of either sign of zero, or a product that underflows.
    for S, K, r in itertools.product(spots, strikes, rates):
        for T, v in ((0.0, 0.2), (-0.0, 0.2), (1.0, 0.0), (1.0, -0.0), (1e-300, 1e-200)):
            check(f"bsc({S}, {K}, {T}, {r}, {v})", lib.bsc(S, K, T, r, v), bsc(S, K, T, r, v))

    for n in (-5, 0, 1, 2, 3, 10, 97):
        for S, K in ((100.0, 100.0), (100.0, 101.0), (42.0, 40.0)):
            check(f"bsc_testsum({S}, {K}, 1, 0.05, 0.2, {n})",
                  lib.bsc_testsum(S, K, 1.0, 0.05, 0.2, n), bsc_testsum(S, K, 1.0, 0.05, 0.2, n))

    for f in failures[:20]:
        print("MISMATCH", f)
    print(f"{checked - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[2:] == ["--correctly-rounded"]:
        exp, log = correctly_rounded("exp"), correctly_rounded("log")
    elif sys.argv[2:]:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
