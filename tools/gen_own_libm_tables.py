#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Generates src/libm/tables.h: the read-only tables and constants
of the library's own exp and log (libm/exp.h, libm/log.h and their accurate
paths), and proves the error bounds their rounding tests use.

Run with Debian's python3 and python3-mpmath:

    /usr/bin/python3 tools/gen_own_libm_tables.py > src/libm/tables.h
    /usr/bin/python3 tools/gen_own_libm_tables.py --check src/libm/tables.h

(--check compares the file with what the script writes, byte for byte.)

Every value is computed with 320-bit arithmetic and rounded once (to double,
or truncated to a 176-bit fixed-point fraction), and written as a hex-float or
a hex word, so the header is reproducible; a test regenerates it and compares
byte for byte. The script checks the properties the C++ code relies on (exact
products and sums) and stops if one of them fails.

exp:  x = k*ln2/N + r with N = 2^EXP_BITS and k an integer within 1 of
      x*N/ln2 (x*N/ln2 rounded to an integer in the caller's mode),
      exp(x) = 2^(k div N) * 2^(j/N) * exp(r), j = k mod N. 2^(j/N) comes
      from the table as a 26-bit head (for an exact product with a 17-bit
      piece of r, and an exact sum with it) and the rest, head + rest ~
      2^(j/N), and as a double hi.
      exp(r) - 1 - r = r^2*(C2 + C3 r + C4 r^2 + C5 r^3).
log:  x = 2^k * z, z in [OFF, 2*OFF), z falls in one of N = 2^LOG_BITS
      subintervals; each has invc, a number with INVC_BITS significant bits
      close to 1/z, so r = z*invc - 1 is exactly representable and is computed
      exactly without fma (z is split in a 43-bit head and a 10-bit tail).
      log(x) = k*ln2 - log(invc) + log1p(r),
      log1p(r) - r + r^2/2 = r^3*(A3 + A4 r + ... + A7 r^4).

The error bounds come from a running error analysis below (class Bound):
each quantity carries a bound on its magnitude and on its distance from the
exact value it stands for; each floating-point operation adds at most 2^-52
times the magnitude of its result. That is one ulp, so the bounds hold in
every rounding mode, not only to nearest. One bound for each form of the fast
paths (Form in libm/lanes.h), each following that form's operations:
kExpFastErr and kLogFastErr the baseline form, kExpFmaErr and kLogFmaErr the
fma form, kExpNearestErr and kLogNearestErr the form for round-to-nearest
only (half an ulp per operation). Every lane type, from one double to eight
lanes, makes the form's operations on each lane's own operands, so one bound
covers every width; tests/own_libm_mpfr_test.cpp checks each form's sums
against its bound.
"""

import struct
import sys

import mpmath
from mpmath import mp, mpf

mp.prec = 320

EXP_BITS = 9
EXP_N = 1 << EXP_BITS
EXP_HEAD_BITS = 26       # table head: 2^(j/N) rounded to 26 bits
EXP_DEGREE = 5           # of the polynomial for exp(r) - 1
EXP_K_BITS = 19          # |k| < 2^19 on the fast path
EXP_SPLIT_EXP = -26      # r_head is cut on the 2^-26 grid
LOG_BITS = 9
LOG_N = 1 << LOG_BITS
INVC_BITS = 10
LOG_DEGREE = 7          # of the polynomial for log1p(r)
# z = x * 2^-k lies in [asdouble(LOG_OFF), 2*asdouble(LOG_OFF)); the offset is
# moved by half a subinterval so that 1.0 sits in the middle of one.
LOG_OFF = 0x3FE6000000000000 - (1 << (52 - LOG_BITS - 1))
LOG_SQUARE_BITS = 26     # r is cut to 26 bits for an exact r^2

FIXED_FRAC = 176         # fixed point: value = integer * 2^-176, 3 words
FIXED_WORDS = 3
EXP_SERIES_HALVINGS = 10

U = mpf(2) ** -52        # one ulp, relative: the error of one operation


def d(x):
    """Round an mpf to the nearest double."""
    return float(mpmath.mpf(x))


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(u):
    return struct.unpack("<d", struct.pack("<Q", u))[0]


def hexf(x):
    if x == 0.0:
        return "0.0"
    return x.hex()


def ulp(x):
    x = abs(x)
    m, e = mpmath.frexp(mpf(x))  # x = m * 2^e, m in [0.5, 1)
    return mpf(2) ** (e - 53)


def round_bits(x, nbits):
    """x rounded to nearest with nbits significant bits."""
    x = mpf(x)
    e = int(mpmath.floor(mpmath.log(abs(x), 2)))
    step = mpf(2) ** (e - nbits + 1)
    return mpmath.nint(x / step) * step


def sig_bits(x):
    """Number of significant bits of a double."""
    x = abs(mpf(x))
    if x == 0:
        return 0
    n = 0
    e = int(mpmath.floor(mpmath.log(x, 2)))
    m = x / mpf(2) ** (e - 60)
    m = int(m)
    while m % 2 == 0:
        m //= 2
    return m.bit_length()


def check(cond, what):
    if not cond:
        sys.exit("gen_own_libm_tables: check failed: " + what)


def log2(x):
    return float(mpmath.log(mpf(x), 2))


class Bound:
    """|value| <= mag and |value - exact| <= err for the exact quantity it
    stands for. Operations on Bounds follow the C++ code step by step."""

    def __init__(self, mag, err=0):
        self.mag = mpf(mag)
        self.err = mpf(err)

    def _round(self, mag, err, exact):
        if not exact:
            err += U * (mag + err)
        return Bound(mag, err)

    def add(self, o, exact=False):
        return self._round(self.mag + o.mag, self.err + o.err, exact)

    def mul(self, o, exact=False):
        return self._round(self.mag * o.mag,
                           self.mag * o.err + o.mag * self.err + self.err * o.err,
                           exact)

    def fma(self, o, c):
        """self*o + c rounded once."""
        return self._round(self.mag * o.mag + c.mag,
                           self.mag * o.err + o.mag * self.err + self.err * o.err + c.err,
                           False)

    def plus_err(self, e):
        return Bound(self.mag, self.err + e)


def fit(f, r_max, degree):
    """Chebyshev fit of f on [-r_max, r_max]; coefficients low degree first,
    rounded to double, and the max error of the rounded polynomial."""
    poly, _ = mpmath.chebyfit(f, [-r_max, r_max], degree + 1, error=True)
    coeffs = [d(c) for c in reversed(poly)]
    err = mpf(0)
    for i in range(4001):
        t = -r_max + 2 * r_max * mpf(i) / 4000
        v = mpf(0)
        for c in reversed(coeffs):
            v = v * t + mpf(c)
        err = max(err, abs(v - f(t)))
    return coeffs, err * mpf("1.01")  # margin for the sampling


def small_safe(f_exact, series):
    def g(t):
        t = mpf(t)
        if abs(t) < mpf(2) ** -40:
            return series(t)
        return f_exact(t)
    return g


def fixed(x):
    """x >= 0 truncated to the fixed-point format, as words, low first."""
    n = int(mpmath.floor(mpf(x) * mpf(2) ** FIXED_FRAC))
    check(0 <= n < 1 << (64 * FIXED_WORDS), "fixed-point range")
    return [(n >> (64 * i)) & 0xFFFFFFFFFFFFFFFF for i in range(FIXED_WORDS)]


# ---------------------------------------------------------------- exp
LN2 = mpmath.log(2)

# ln2/N split: the head has 53 - 19 = 34 significant bits so kd * head is
# exact for |k| <= 2^19 (the fast path's |x| < 708 has |k| < 2^18.997).
EXP_LN2HI_BITS = 53 - EXP_K_BITS
ln2n = LN2 / EXP_N
scale_hi = mpf(2) ** (EXP_LN2HI_BITS - 1 - int(mpmath.floor(mpmath.log(ln2n, 2))))
exp_ln2hi_n = d(mpmath.nint(ln2n * scale_hi) / scale_hi)
exp_ln2lo_n = d(ln2n - mpf(exp_ln2hi_n))
check(sig_bits(exp_ln2hi_n) <= EXP_LN2HI_BITS, "ln2/N head bits")
check(mpmath.isint(mpf(exp_ln2hi_n) * mpf(2) ** 43), "k*ln2hi/N on the 2^-43 grid")
exp_inv_ln2_n = d(EXP_N / LN2)
exp_split = d(mpf(3) / 2 * mpf(2) ** (52 + EXP_SPLIT_EXP))
# Rounding x*N/ln2 + shift to an integer in the caller's mode: with the
# shift 1.5*2^52 the integer k sits in the low bits of the sum.
exp_shift = float.fromhex("0x1.8p52")

exp_table = []
exp_rest_max = mpf(0)
for j in range(EXP_N):
    t = mpf(2) ** (mpf(j) / EXP_N)
    hi = d(t)
    head = d(round_bits(t, EXP_HEAD_BITS))
    rest = d(t - mpf(head))
    check(sig_bits(head) <= EXP_HEAD_BITS, "exp table head bits")
    check(abs(t - mpf(head) - mpf(rest)) <= mpf(2) ** -79, "head + rest = 2^(j/N) to 2^-79")
    exp_rest_max = max(exp_rest_max, abs(mpf(rest)))
    exp_table.append((hi, head, rest))
check(exp_rest_max <= mpf(2) ** -EXP_HEAD_BITS, "exp table rest")

# k is x*(N/ln2) rounded to an integer in the caller's mode, through the
# addition of the shift (|x*N/ln2| < 2^18): within 1 of x*N/ln2 in the
# directed modes, 1/2 to nearest, plus the product's rounding (2^-34) and
# that of N/ln2 (2^-35): |x*N/ln2 - k| < 1 + 2^-33, and k is 0 or has the
# sign of x.
exp_k_max = mpf(2) ** EXP_K_BITS
check(708 * mpf(EXP_N) / LN2 + 2 < exp_k_max, "|k| < 2^19 for |x| < 708")
exp_rho = (1 + mpf(2) ** -33) * ln2n                      # |r_true|
exp_rtail_max = exp_k_max * abs(mpf(exp_ln2lo_n)) * (1 + U)
# r_head = x - k*ln2hi/N, exact or off by r_fix (see libm/exp.h), below
# 2^-9: exact when |x| >= 2^-10 (x and k*ln2hi/N on the 2^-62 grid).
exp_rhead_max = exp_rho + exp_rtail_max + mpf(2) ** -60
check(exp_rhead_max < mpf(2) ** -9, "|r_head| < 2^-9")
exp_rfix_max = mpf(2) ** -61      # below ulp(r_head) when r_head is inexact
# r_head cut on the 2^-26 grid: the piece r1 has at most 17 bits, and the
# table head 26, so their product a is exact and on the 2^-51 grid, as head
# is; head + a, below 4, is then exact too.
check(exp_rhead_max + mpf(2) ** EXP_SPLIT_EXP <= mpf(2) ** (EXP_SPLIT_EXP + 53 - EXP_HEAD_BITS),
      "head * r piece exact")
check(EXP_SPLIT_EXP + 1 - EXP_HEAD_BITS >= -51, "head * r1 on the 2^-51 grid")
check(2 * (1 + exp_rhead_max + mpf(2) ** EXP_SPLIT_EXP) < 4, "head + head * r1 below 4")

exp_r_fit = exp_rhead_max * mpf("1.001")
exp_q = small_safe(lambda t: (mpmath.exp(t) - 1 - t) / (t * t),
                   lambda t: mpf(1) / 2 + t / 6 + t * t / 24 + t ** 3 / 120 + t ** 4 / 720)
exp_coeffs, exp_q_err = fit(exp_q, exp_r_fit, EXP_DEGREE - 2)
exp_poly_err = exp_q_err * exp_r_fit ** 2                 # absolute, on p


def exp_error_bound():
    """Bound on |h + hp + X - 2^(j/N) exp(r_true)| (the scaled result, in
    [0.99, 2.01)), following exp() in libm/exp.h, where
      2^(j/N) exp(r_true) = h + rest*(1 + r_true)
                            + head*(r2 + r_tail_true)
                            + 2^(j/N)*P(r_true) + (table error)*exp(r_true),
    r_true = r_head + r_fix + r_tail_true = r1 + r2 + r_tail_true,
    P(r) = exp(r) - 1 - r."""
    rho = exp_rho
    # r_tail = kd*(-ln2lo): one rounding, plus ln2lo's own error times k.
    ln2lo_err = ulp(exp_ln2lo_n) / 2 * exp_k_max
    r_tail = Bound(exp_rtail_max, U * exp_rtail_max + ln2lo_err)
    # r = r_head + r_tail stands for r_true: r_fix is left out of it.
    r = Bound(rho, 0).plus_err(r_tail.err + U * exp_rhead_max + exp_rfix_max)
    hi = Bound(2)
    rr = Bound(exp_r_fit, 0)          # the polynomial is evaluated at r itself
    r2 = rr.mul(rr)
    c = [Bound(abs(mpf(v))) for v in exp_coeffs]  # C2..C5
    q = c[0].add(rr.mul(c[1])).add(r2.mul(c[2].add(rr.mul(c[3]))))
    hp = hi.mul(r2).mul(q)
    # hp stands for 2^(j/N)*P(r_true): approximation error, P' <= e^rho - 1
    # times the distance of r from r_true, and hi's own error (2^-53) times P.
    p_max = mpmath.exp(rho) - 1 - rho
    hp = hp.plus_err(2 * (exp_poly_err + (mpmath.exp(rho) - 1) * r.err) + mpf(2) ** -53 * p_max)
    # rest*(1 + r) stands for rest*(1 + r_true).
    one_r = Bound(1 + rho).add(Bound(0, r.err))
    rest_term = Bound(exp_rest_max).mul(one_r)
    # r2 = x - (r1 + kc): exact, or within ulp(2^-25) (see libm/exp.h).
    r2piece = Bound(mpf(2) ** EXP_SPLIT_EXP + exp_rfix_max, U * mpf(2) ** (EXP_SPLIT_EXP + 1))
    head_term = Bound(2).mul(r2piece.add(r_tail))
    X = rest_term.add(head_term)
    # head + rest = 2^(j/N) to 2^-79, times exp(r) < 1.01.
    err = X.err + hp.err + mpf(2) ** -79 * mpf("1.01")
    return err, X.mag + X.err, hp.mag + hp.err


exp_err0, exp_x_max, exp_hp_max = exp_error_bound()
# The rounding test computes h + ((hp + X) -/+ err) in the caller's mode: err
# covers the proven bound and the two roundings inside, of l = hp + X and of
# l -/+ err.
exp_l_max = exp_hp_max + exp_x_max
exp_fast_err = d((exp_err0 + U * (exp_l_max + exp_err0)
                  + U * (exp_l_max + 3 * exp_err0)) * (1 + 8 * U))
exp_fast_err = from_bits(bits(exp_fast_err) + 1)


# ---------------------------------------------------------------- exp, fma
# The fma form (libm/exp.h, Form::kFma): 2^(j/N) = hi + lo,
# and no exact split of r. Its range starts at |x| = 2^-10, where
# r_head = x - k*ln2hi/N is exact in every rounding mode. Its small range,
# 2^-54 <= |x| < 2^-10, takes k = 0, within the reduction's bound as |x| <
# ln2/N there: r_head = x, r_tail = 0 and T = 1 (row 0), so every quantity
# of the bound below is within its magnitude there too.
EXP_FMA_MIN = mpf(2) ** -10
check(EXP_FMA_MIN < exp_rho, "k = 0 within the reduction's bound below 2^-10")
exp_fma_table = []
exp_fma_lo_max = mpf(0)
for j in range(EXP_N):
    t = mpf(2) ** (mpf(j) / EXP_N)
    hi = exp_table[j][0]
    lo = d(t - mpf(hi))
    check(abs(t - mpf(hi) - mpf(lo)) <= mpf(2) ** -107, "hi + lo = 2^(j/N) to 2^-107")
    exp_fma_lo_max = max(exp_fma_lo_max, abs(mpf(lo)))
    exp_fma_table.append((hi, lo))
check(exp_fma_lo_max <= mpf(2) ** -53, "exp fma table lo")


def exp_fma_error_bound():
    """Bound on |h + l - 2^(j/N) exp(r_true)|, following the fma form of
    exp_sum in libm/exp.h, where, with T = 2^(j/N) = hi + lo (+ 2^-107),
      T exp(r_true) = (hi + hi*r_head) + lo*(1 + r_true) + hi*r_tail_true
                      + T*P(r_true) + (T - hi - lo)*exp(r_true),
    hi + hi*r_head = h + e exactly (e is one fma from the exact difference
    hi - h), r_true = r_head + r_tail_true, P(r) = exp(r) - 1 - r."""
    rho = exp_rho
    ln2lo_err = ulp(exp_ln2lo_n) / 2 * exp_k_max
    r_tail = Bound(exp_rtail_max, U * exp_rtail_max + ln2lo_err)
    # r = r_head + r_tail, r_head exact: one rounding.
    r = Bound(rho, 0).plus_err(r_tail.err + U * exp_rhead_max)
    hi = Bound(2)
    rv = Bound(exp_r_fit, 0)          # the polynomial is evaluated at r itself
    c = [Bound(abs(mpf(v))) for v in exp_coeffs]  # C2..C5
    rr = rv.mul(rv)
    q = rr.fma(rv.fma(c[3], c[2]), rv.fma(c[1], c[0]))  # Estrin
    p = rr.fma(q, r_tail)                         # r^2*q + r_tail
    p_max = mpmath.exp(rho) - 1 - rho
    # hi*r^2*q stands for 2^(j/N)*P(r_true): as in exp_error_bound.
    hp_err = 2 * (exp_poly_err + (mpmath.exp(rho) - 1) * r.err) + mpf(2) ** -53 * p_max
    lo = Bound(exp_fma_lo_max)
    u = lo.fma(rv, lo)                            # lo*r + lo
    # e: h < 4, so |hi + hi*r_head - h| < 2^-51, and the fma rounds once.
    e = Bound(mpf(2) ** -51, U * mpf(2) ** -51)
    # hi*p + u, then e; lo*r stands for lo*r_true.
    l = hi.fma(p, u).add(e).plus_err(hp_err + exp_fma_lo_max * r.err)
    err = l.err + mpf(2) ** -107 * mpf("1.01")
    return err, l.mag + l.err


exp_fma_err0, exp_fma_l_max = exp_fma_error_bound()
# As for kExpFastErr: err covers the bound and the rounding of l -/+ err.
exp_fma_err = d((exp_fma_err0 + U * (exp_fma_l_max + exp_fma_err0)
                 + U * (exp_fma_l_max + 3 * exp_fma_err0)) * (1 + 8 * U))
exp_fma_err = from_bits(bits(exp_fma_err) + 1)
check(EXP_FMA_MIN * exp_inv_ln2_n < 1, "k is 0 or +-1 below the fma range")
check(exp_fma_table[0] == (1.0, 0.0), "the fma table's row 0 is T = 1")

# Thresholds: above EXP_OVERFLOW the result rounds to +inf (to nearest); below
# EXP_UNDERFLOW it rounds to +0.
dbl_max = mpf(from_bits(0x7FEFFFFFFFFFFFFF))
ovf = mpmath.log(dbl_max + ulp(from_bits(0x7FEFFFFFFFFFFFFF)) / 2)
exp_overflow = d(ovf)
if mpf(exp_overflow) > ovf:
    exp_overflow = from_bits(bits(exp_overflow) - 1)
check(mpmath.exp(mpf(exp_overflow)) < dbl_max + ulp(1.7e308) / 2,
      "last finite exp argument")
unf = mpmath.log(mpf(2) ** -1075)
exp_underflow = d(unf)  # negative
if mpf(exp_underflow) < unf:
    exp_underflow = from_bits(bits(exp_underflow) - 1)  # toward zero
check(mpmath.exp(mpf(exp_underflow)) > mpf(2) ** -1075,
      "last exp argument that rounds to a nonzero result")
# The fast path's results are normal below |x| = 708 (exp(-708) > 2^-1022).
check(mpmath.exp(mpf(-708)) > mpf(2) ** -1022 * 2 ** 0.5, "exp(-708) normal")
check(mpmath.exp(mpf(708)) < mpf(2) ** 1022, "exp(708) below 2^1022")

# ---------------------------------------------------------------- log
log_ln2hi = d(mpmath.nint(LN2 * mpf(2) ** 42) / mpf(2) ** 42)  # 42 bits
log_ln2lo = d(LN2 - mpf(log_ln2hi))

log_table = []
log_r_max = mpf(0)
log_r_one = mpf(0)
log_min_nonone = mpf(1)   # min |log z| over subintervals with invc != 1, k = 0
log_max_abs_logz = mpf(0)
one_index = None
for i in range(LOG_N):
    b0 = LOG_OFF + (i << (52 - LOG_BITS))
    b1 = b0 + (1 << (52 - LOG_BITS)) - 1
    z0 = from_bits(b0)
    z1 = from_bits(b1)
    if z0 <= 1.0 <= z1:
        one_index = i
        best = 1.0
    else:
        mid = (mpf(z0) + mpf(z1)) / 2
        target = 1 / mid
        e = int(mpmath.floor(mpmath.log(target, 2)))
        step = mpf(2) ** (e - (INVC_BITS - 1))
        m0 = int(mpmath.floor(target / step))
        best, best_err = None, None
        for m in range(m0 - 2, m0 + 3):
            c = m * step
            err = max(abs(mpf(z0) * c - 1), abs(mpf(z1) * c - 1))
            if best_err is None or err < best_err:
                best, best_err = d(c), err
    invc = mpf(best)
    check(sig_bits(best) <= INVC_BITS, "invc bits")
    e = int(mpmath.floor(mpmath.log(invc, 2)))
    inv_step = mpf(2) ** (e - (INVC_BITS - 1))
    r_lo = mpf(z0) * invc - 1
    r_hi = mpf(z1) * invc - 1
    r_abs = max(abs(r_lo), abs(r_hi))
    log_r_max = max(log_r_max, r_abs)
    # z*invc - 1 is a multiple of ulp(z)*inv_step; it must fit in 53 bits
    gran = min(ulp(z0), ulp(z1)) * inv_step
    check(r_abs < gran * mpf(2) ** 53, "r exact in subinterval %d" % i)
    logc = -mpmath.log(invc)
    logc_hi = d(mpmath.nint(logc * mpf(2) ** 42) / mpf(2) ** 42)
    logc_lo = d(logc - mpf(logc_hi))
    log_max_abs_logz = max(log_max_abs_logz, abs(mpmath.log(z0)), abs(mpmath.log(z1)))
    if i != one_index:
        # hi = w + r with w = logc_hi (k = 0) must be an exact two-sum
        check(abs(logc_hi) >= r_abs, "|logc| >= |r| in subinterval %d" % i)
        log_min_nonone = min(log_min_nonone, abs(mpmath.log(z0)), abs(mpmath.log(z1)))
    else:
        log_r_one = r_abs
    log_table.append((best, logc_hi, logc_lo))
check(one_index is not None and log_table[one_index] == (1.0, 0.0, 0.0),
      "subinterval holding 1.0")

log_r_fit = log_r_max * mpf("1.0001")
log_q = small_safe(lambda t: (mpmath.log1p(t) - t + t * t / 2) / (t ** 3),
                   lambda t: mpf(1) / 3 - t / 4 + t * t / 5 - t ** 3 / 6 + t ** 4 / 7)
log_coeffs, log_q_err = fit(log_q, log_r_fit, LOG_DEGREE - 3)
LOG_K_MAX = 1075


def log_error_bound():
    """Bound on |hi + l - log(x)| / |hi|, following log() in libm/log.h, as the
    larger of two cases: the subinterval around 1 with k = 0 (w = 0: every
    term scales with |r|), and every other x (|log x| >= log_min)."""
    rho = log_r_fit
    c = [Bound(abs(mpf(v))) for v in log_coeffs]  # A3..A7

    def poly(rmag):
        r = Bound(rmag)
        r2 = r.mul(r)
        q = c[0].add(r.mul(c[1])).add(r2.mul(c[2].add(r.mul(c[3])))).add(r2.mul(r2).mul(c[4]))
        r3 = r2.mul(r)
        t = r3.mul(q)
        return t.plus_err(log_q_err * rmag ** 3)

    def square_lo(rmag):
        # r = r_head + r_rest, |r_rest| <= 2^-25 |r|: -(r_head*r_rest +
        # r_rest^2/2) = (r_head + r)*(r_rest*-0.5), the sum one rounding,
        # r_rest*-0.5 exact, the product one rounding.
        a = Bound(rmag).add(Bound(rmag))
        return a.mul(Bound(rmag * mpf(2) ** -26))

    # Case 1: relative to |r|; scale r to 1 and use rho for the higher powers.
    # |r| <= rho1, so r^3*q <= r*rho1^2*q etc. Evaluate with |r| = rho1 and
    # divide by rho1: every term is at least linear in r.
    rho1 = log_r_one * mpf("1.0001")
    t = poly(rho1)
    s = square_lo(rho1)
    e2 = Bound(ulp(rho1) * 2, U * ulp(rho1) * 2)    # two-sum error of hi0 + sq_hi
    l1 = t.add(e2.add(s))                          # tails and lo0 are 0
    hi_min1 = rho1 * (1 - rho1 / 2 - mpf(2) ** -50)
    rel1 = (l1.err) / hi_min1
    lrel1 = (l1.mag + l1.err) / hi_min1

    # Case 2: absolute errors over |log x| >= log_min.
    t = poly(rho)
    s = square_lo(rho)
    kmax = mpf(LOG_K_MAX)
    ln2lo_err = ulp(log_ln2lo) / 2 * kmax
    tails = Bound(kmax * abs(mpf(log_ln2lo))).mul(Bound(1), exact=False).plus_err(ln2lo_err)
    tails = tails.add(Bound(mpf(2) ** -43, ulp(2.0 ** -43) / 2))
    hi_max = kmax * LN2 + 1
    lo0 = Bound(ulp(hi_max) * 2)                   # exact
    e2 = Bound(ulp(hi_max) * 2, U * ulp(hi_max) * 2)
    l2 = t.add(e2.add(tails.add(s).add(lo0)))
    # Relative to |hi|: the errors that do not grow with |hi| are largest
    # relative to the smallest |log x|; the ones that do are a fixed fraction.
    log_min = min(log_min_nonone, LN2 - log_max_abs_logz) * (1 - mpf(2) ** -30)
    grow = 4 * U * U                  # lo0, e2 and their roundings per |hi|
    rel2 = l2.err / log_min + grow
    lrel2 = (t.mag + tails.mag + s.mag) / log_min + 4 * U
    return max(rel1, rel2), max(lrel1, lrel2)


log_rel0, log_l_rel = log_error_bound()
# The rounding test computes hi + (l -/+ err) in the caller's mode, with
# err = kLogFastErr * |hi|: err covers the proven bound, the rounding of
# l -/+ err and that of the product.
log_fast_err = d((log_rel0 + U * (log_l_rel + 2 * log_rel0)) * (1 + 8 * U))
log_fast_err = from_bits(bits(log_fast_err) + 1)
check(log_min_nonone > 2 * log_r_fit ** 2, "w + r never cancels")


def log_fma_error_bound():
    """As log_error_bound, following the fma form of log_sum in libm/log.h: r = z*invc - 1
    by one exact fma, and hi0 - r^2/2 = hi + e2 with hi one fma, hi0 - hi
    exact (Sterbenz: r^2/2 < |hi0|/2) and e2 one more fma of the exact
    difference."""
    c = [Bound(abs(mpf(v))) for v in log_coeffs]  # A3..A7

    def poly(rmag):
        # r^3*q and q, q = (A3 + A4 r) + r^2*((A5 + A6 r) + r^2*A7).
        r = Bound(rmag)
        rr = r.mul(r)
        a = r.fma(c[1], c[0])
        b = r.fma(c[3], c[2])
        cc = rr.fma(c[4], b)
        q = rr.fma(cc, a)
        r3 = rr.mul(r)
        return r3, q

    # Case 1: the subinterval around 1 with k = 0: w = 0, hi0 = r, lo0 = 0,
    # tails = 0.
    rho1 = log_r_one * mpf("1.0001")
    r3, q = poly(rho1)
    e2 = Bound(ulp(rho1) * 2, U * ulp(rho1) * 2)
    # l = r^3*q + (tails + lo0), then e2: the sum in the middle is 0 here.
    l1 = r3.fma(q, Bound(0)).add(e2).plus_err(log_q_err * rho1 ** 3)
    hi_min1 = rho1 * (1 - rho1 / 2 - mpf(2) ** -50)
    rel1 = l1.err / hi_min1
    lrel1 = (l1.mag + l1.err) / hi_min1

    # Case 2: |log x| >= log_min.
    rho = log_r_fit
    r3, q = poly(rho)
    kmax = mpf(LOG_K_MAX)
    ln2lo_err = ulp(log_ln2lo) / 2 * kmax
    tails = Bound(kmax * abs(mpf(log_ln2lo))).fma(
        Bound(1), Bound(mpf(2) ** -43, ulp(2.0 ** -43) / 2)).plus_err(ln2lo_err)
    hi_max = kmax * LN2 + 1
    lo0 = Bound(ulp(hi_max) * 2)                   # exact
    e2 = Bound(ulp(hi_max) * 2, U * ulp(hi_max) * 2)
    l2 = r3.fma(q, tails.add(lo0)).add(e2).plus_err(log_q_err * rho ** 3)
    log_min = min(log_min_nonone, LN2 - log_max_abs_logz) * (1 - mpf(2) ** -30)
    grow = 4 * U * U
    rel2 = l2.err / log_min + grow
    poly_mag = r3.mag * q.mag
    lrel2 = (poly_mag + tails.mag) / log_min + 4 * U
    return max(rel1, rel2), max(lrel1, lrel2)


log_fma_rel0, log_fma_l_rel = log_fma_error_bound()
log_fma_err = d((log_fma_rel0 + U * (log_fma_l_rel + 2 * log_fma_rel0)) * (1 + 8 * U))
log_fma_err = from_bits(bits(log_fma_err) + 1)

# ---------------------------------------------------------------- round-to-nearest lanes
# The forms for round-to-nearest only (Form::kNearest in libm/exp.h and
# libm/log.h: WebAssembly has no other mode). The same running
# error analysis with half an ulp per operation, and for exp the operation
# sequence that the one mode allows: k = x*N/ln2 rounded to nearest, so
#   |x*N/ln2 - k| <= 1/2 + 2^-33,  |r| <= (1/2 + 2^-33) ln2/N,
# r_head = x - k*ln2hi/N exact (no r_fix), r2 = r_head - r1 exact, and the
# table's hi computed as head + rest (one addition instead of a third table
# read).
U_NEAREST = U / 2


def with_half_ulp(fn):
    """fn() with every rounding in the Bound class (and U) at half an ulp."""
    global U
    saved = U
    U = U_NEAREST
    try:
        return fn()
    finally:
        U = saved


exp_near_rho = (mpf(1) / 2 + mpf(2) ** -33) * ln2n
# r_head = x - k*ln2hi/N is exact: for k = 0 it is x; otherwise
# |x| >= 2^-11 (a smaller |x| gives k = 0), so x is on the 2^-63 grid, as
# k*ln2hi/N (2^-43 grid) is, and |r_head| < 2^-10.5 fits in 53 bits there.
check(mpf(2) ** -11 * mpf(exp_inv_ln2_n) * (1 + mpf(2) ** -50) < mpf(1) / 2,
      "nearest: k = 0 below |x| = 2^-11")
exp_near_rhead_max = exp_near_rho + exp_rtail_max
check(exp_near_rhead_max < mpf(2) ** -10.5, "nearest: |r_head| < 2^-10.5")
# r1 = r_head on the 2^-26 grid, r2 = r_head - r1: both on r_head's grid
# when r1 != 0 (then |r_head| >= 2^-27, ulp(r_head) >= 2^-79) and
# |r2| <= 2^-27, so r2 fits in 53 bits: exact.
check(mpf(2) ** (EXP_SPLIT_EXP - 1) / mpf(2) ** (EXP_SPLIT_EXP - 1 - 52) <= mpf(2) ** 53,
      "nearest: r2 exact")


def exp_nearest_error_bound():
    """Bound on |h + hp + X - 2^(j/N) exp(r_true)| for the round-to-nearest
    sequence (Form::kNearest, libm/exp.h), half an ulp per operation:
      2^(j/N) exp(r_true) = h + rest*(1 + r_true) + head*(r2 + r_tail_true)
                            + 2^(j/N)*P(r_true) + (table error)*exp(r_true),
    with r_true = r1 + r2 + r_tail_true exactly (no r_fix)."""
    u = U_NEAREST
    rho = exp_near_rho
    ln2lo_err = ulp(exp_ln2lo_n) / 2 * exp_k_max
    r_tail = Bound(exp_rtail_max, u * exp_rtail_max + ln2lo_err)
    r = Bound(rho, 0).plus_err(r_tail.err + u * exp_near_rhead_max)
    # hi = head + rest rounded: within u*2 + 2^-79 of 2^(j/N) < 2.
    hi = Bound(2)
    rv = Bound(rho * mpf("1.001"), 0)  # the polynomial is evaluated at r itself
    r2 = rv.mul(rv)
    c = [Bound(abs(mpf(v))) for v in exp_coeffs]  # C2..C5, as the scalar function's
    q = c[0].add(rv.mul(c[1])).add(r2.mul(c[2].add(rv.mul(c[3]))))
    hp = hi.mul(r2).mul(q)
    p_max = mpmath.exp(rho) - 1 - rho
    hi_err = 2 * u + mpf(2) ** -79
    # The coefficients were fitted on the wider interval of the directed
    # modes: their error there bounds it here.
    poly_err = exp_q_err * rho ** 2
    hp = hp.plus_err(2 * (poly_err + (mpmath.exp(rho) - 1) * r.err) + hi_err * p_max)
    one_r = Bound(1 + rho).add(Bound(0, r.err))
    rest_term = Bound(exp_rest_max).mul(one_r)
    r2piece = Bound(mpf(2) ** (EXP_SPLIT_EXP - 1))          # exact
    head_term = Bound(2).mul(r2piece.add(r_tail))
    X = rest_term.add(head_term)
    err = X.err + hp.err + mpf(2) ** -79 * mpf("1.01")
    return err, X.mag + X.err, hp.mag + hp.err


exp_near_err0, exp_near_x_max, exp_near_hp_max = with_half_ulp(exp_nearest_error_bound)
exp_near_l_max = exp_near_hp_max + exp_near_x_max
exp_near_err = d((exp_near_err0 + U_NEAREST * (exp_near_l_max + exp_near_err0)
                  + U_NEAREST * (exp_near_l_max + 3 * exp_near_err0)) * (1 + 8 * U))
exp_near_err = from_bits(bits(exp_near_err) + 1)
check(exp_near_err < exp_fast_err, "nearest exp bound tighter")

log_near_rel0, log_near_l_rel = with_half_ulp(log_error_bound)
log_near_err = d((log_near_rel0 + U_NEAREST * (log_near_l_rel + 2 * log_near_rel0)) * (1 + 8 * U))
log_near_err = from_bits(bits(log_near_err) + 1)
check(log_near_err < log_fast_err, "nearest log bound tighter")


def undecided_one_in(err, mean_significand=1):
    """About one argument in this many fails a rounding test that takes
    h + l -/+ err*m, m the result's significand in [1, 2) (exp's bound is
    absolute on the scaled result, m = 1; log's relative to |hi|): the exact
    value within err*m of a rounding boundary (a midpoint to nearest, a
    double in the directed modes), boundaries 2^-52 apart, the exact value
    anywhere between two. To two significant figures."""
    n = 1 / (2 * err * mean_significand / mpf(2) ** -52)
    return int(mpmath.nstr(n, 2, min_fixed=0, max_fixed=20).split(".")[0])


# log's results have their significands spread as Benford's law has them,
# mean 1/ln2.
LOG_MEAN_SIGNIFICAND = 1 / LN2


# ---------------------------------------------------------------- accurate
# The series of exp(s), |s| < 2^-HALVINGS, to 2^-(FIXED_FRAC + 5).
s_max = mpf(2) ** -EXP_SERIES_HALVINGS
EXP_SERIES_TERMS = 1
while s_max ** EXP_SERIES_TERMS / mpmath.factorial(EXP_SERIES_TERMS) >= mpf(2) ** -(FIXED_FRAC + 5):
    EXP_SERIES_TERMS += 1
fixed_ln2 = fixed(LN2)
fixed_inv_fact = [fixed(mpf(1) / mpmath.factorial(n)) for n in range(EXP_SERIES_TERMS)]

# ---------------------------------------------------------------- output
out = []
w = out.append
w("// SPDX-License-Identifier: MIT")
w("// Generated by tools/gen_own_libm_tables.py; do not edit by hand.")
w("// Tables and constants of zq::own::exp and zq::own::log.")
w("//")
w("// exp: |r| <= %s; polynomial error %.3g * 2^-53 (absolute)."
  % (mpmath.nstr(exp_r_fit, 6), float(exp_poly_err * mpf(2) ** 53)))
w("//      fast path: |h + l - exact| <= 2^%.2f on the scaled result in [0.99, 2.01)."
  % log2(exp_err0))
w("// log: |r| <= %s; polynomial error 2^%.1f * |r|^3."
  % (mpmath.nstr(log_r_max, 6), log2(log_q_err)))
w("//      fast path: |hi + l - exact| <= 2^%.2f * |hi|." % log2(log_rel0))
w("// fma form: exp |h + l - exact| <= 2^%.2f, log |hi + l - exact| <= 2^%.2f * |hi|."
  % (log2(exp_fma_err0), log2(log_fma_rel0)))
w("// round-to-nearest form: exp |h + l - exact| <= 2^%.2f, log |hi + l - exact| <= 2^%.2f * |hi|."
  % (log2(exp_near_err0), log2(log_near_rel0)))
w("//")
w("// How often a form's rounding test fails and the accurate path runs, from")
w("// its padded bound, for exact values anywhere between two rounding")
w("// boundaries (log: significands spread as Benford's law has them):")
w("//   exp: about 1 in %d (baseline), 1 in %d (fma), 1 in %d (round-to-nearest);"
  % (undecided_one_in(exp_fast_err), undecided_one_in(exp_fma_err), undecided_one_in(exp_near_err)))
w("//   log: about 1 in %d (baseline), 1 in %d (fma), 1 in %d (round-to-nearest)."
  % tuple(undecided_one_in(e, LOG_MEAN_SIGNIFICAND) for e in (log_fast_err, log_fma_err, log_near_err)))
w("#pragma once")
w("")
w("#include <cstdint>")
w("")
w("namespace zq::own::detail {")
w("")
w("// ---- exp")
w("inline constexpr int kExpTableBits = %d;" % EXP_BITS)
w("inline constexpr double kExpInvLn2N = %s;  // N/ln2" % hexf(exp_inv_ln2_n))
w("inline constexpr double kExpLn2HiN = %s;  // ln2/N, %d-bit head"
  % (hexf(exp_ln2hi_n), EXP_LN2HI_BITS))
w("inline constexpr double kExpLn2LoNNeg = %s;  // -(ln2/N - head)" % hexf(-exp_ln2lo_n))
w("inline constexpr double kExpShift = %s;  // 1.5 * 2^52: k in the low bits"
  % hexf(exp_shift))
w("inline constexpr double kExpSplit = %s;  // 1.5 * 2^%d: r_head on the 2^%d grid"
  % (hexf(exp_split), 52 + EXP_SPLIT_EXP, EXP_SPLIT_EXP))
for n, c in zip(range(2, EXP_DEGREE + 1), exp_coeffs):
    w("inline constexpr double kExpC%d = %s;" % (n, hexf(c)))
w("// Rounding test: |h + l - exact| < kExpFastErr, padded for the test's own")
w("// roundings.")
w("inline constexpr double kExpFastErr = %s;  // 2^%.3f" % (hexf(exp_fast_err), log2(exp_fast_err)))
w("// exp(x) rounds to +inf above this (to nearest), to +0 below kExpUnderflow.")
w("inline constexpr double kExpOverflow = %s;  // %r" % (hexf(exp_overflow), exp_overflow))
w("inline constexpr double kExpUnderflow = %s;  // %r"
  % (hexf(exp_underflow), exp_underflow))
w("")
w("struct ExpEntry {")
w("  double hi;    // 2^(j/N) rounded to double")
w("  double head;  // 2^(j/N) rounded to %d bits" % EXP_HEAD_BITS)
w("  double rest;  // 2^(j/N) - head rounded to double: head + rest = 2^(j/N) to 2^-79")
w("};")
w("")
w("inline constexpr ExpEntry kExpTable[%d] = {" % EXP_N)
for hi, head, rest in exp_table:
    w("    {%s, %s, %s}," % (hexf(hi), hexf(head), hexf(rest)))
w("};")
w("")
w("// ---- exp, fma form, for 2^-10 <= |x| < 708 (and 2^-54 <= |x| < 2^-10 with k = 0)")
w("inline constexpr double kExpFmaErr = %s;  // 2^%.3f" % (hexf(exp_fma_err), log2(exp_fma_err)))
w("")
w("// Rows of two doubles, aligned so that none straddles a cache line: the")
w("// wide forms read a lane's row with one load (gather_rows, simd/wide.h).")
w("struct alignas(16) ExpFmaEntry {")
w("  double hi;  // 2^(j/N) rounded to double")
w("  double lo;  // 2^(j/N) - hi rounded to double: hi + lo = 2^(j/N) to 2^-107")
w("};")
w("")
w("inline constexpr ExpFmaEntry kExpFmaTable[%d] = {" % EXP_N)
for hi, lo in exp_fma_table:
    w("    {%s, %s}," % (hexf(hi), hexf(lo)))
w("};")
w("")
w("// ---- log")
w("inline constexpr int kLogTableBits = %d;" % LOG_BITS)
w("inline constexpr int kLogZTailBits = %d;  // z = head + tail, tail*invc exact" % INVC_BITS)
w("inline constexpr std::uint64_t kLogOff = 0x%016xULL;" % LOG_OFF)
w("inline constexpr double kLogLn2Hi = %s;  // ln2, 42-bit head" % hexf(log_ln2hi))
w("inline constexpr double kLogLn2Lo = %s;" % hexf(log_ln2lo))
for n, c in zip(range(3, LOG_DEGREE + 1), log_coeffs):
    w("inline constexpr double kLogA%d = %s;" % (n, hexf(c)))
w("// Rounding test: |hi + l - exact| < kLogFastErr * |hi|, padded for the")
w("// test's own roundings.")
w("inline constexpr double kLogFastErr = %s;  // 2^%.3f" % (hexf(log_fast_err), log2(log_fast_err)))
w("// The fma form: |hi + l - exact| < kLogFmaErr * |hi|.")
w("inline constexpr double kLogFmaErr = %s;  // 2^%.3f" % (hexf(log_fma_err), log2(log_fma_err)))
w("")
w("// ---- the round-to-nearest form: the rounding tests' bounds with half an ulp")
w("// per operation.")
w("inline constexpr double kExpNearestErr = %s;  // 2^%.3f"
  % (hexf(exp_near_err), log2(exp_near_err)))
w("inline constexpr double kLogNearestErr = %s;  // 2^%.3f"
  % (hexf(log_near_err), log2(log_near_err)))
w("")
w("// Rows of four doubles, aligned so that none straddles a cache line: the")
w("// wide forms read a lane's row with one load (gather_rows, simd/wide.h).")
w("struct alignas(32) LogEntry {")
w("  double invc;     // %d significant bits, close to 1/z over the subinterval"
  % INVC_BITS)
w("  double logc_hi;  // -log(invc), multiple of 2^-42")
w("  double logc_lo;  // -log(invc) - logc_hi")
w("  double unused;   // 0")
w("};")
w("")
w("inline constexpr LogEntry kLogTable[%d] = {" % LOG_N)
for invc, lh, ll in log_table:
    w("    {%s, %s, %s, 0.0}," % (hexf(invc), hexf(lh), hexf(ll)))
w("};")
w("")
w("// ---- accurate paths: %d-bit fixed point, words low first, truncated"
  % (64 * FIXED_WORDS))
w("inline constexpr int kFixedWords = %d;" % FIXED_WORDS)
w("inline constexpr int kFixedFracBits = %d;" % FIXED_FRAC)
w("inline constexpr int kExpSeriesHalvings = %d;" % EXP_SERIES_HALVINGS)
w("inline constexpr std::uint64_t kFixedLn2[%d] = {" % FIXED_WORDS)
w("    " + ", ".join("0x%016xULL" % v for v in fixed_ln2) + "};")
w("// 1/n! for n = 0, 1, ...: the series of exp(s), |s| < 2^-%d." % EXP_SERIES_HALVINGS)
w("inline constexpr std::uint64_t kFixedInvFactorial[%d][%d] = {"
  % (EXP_SERIES_TERMS, FIXED_WORDS))
for v in fixed_inv_fact:
    w("    {" + ", ".join("0x%016xULL" % x for x in v) + "},")
w("};")
w("")
w("}  // namespace zq::own::detail")
text = "\n".join(out) + "\n"
if len(sys.argv) == 3 and sys.argv[1] == "--check":
    with open(sys.argv[2], encoding="utf-8") as f:
        if f.read() != text:
            sys.exit("%s differs from what tools/gen_own_libm_tables.py writes" % sys.argv[2])
    print("%s is up to date" % sys.argv[2])
elif len(sys.argv) == 1:
    sys.stdout.write(text)
else:
    print("usage: gen_own_libm_tables.py [--check FILE]", file=sys.stderr)
    sys.exit(2)
