#!/usr/bin/python3
"""Generates src/kernels/own_libm_tables.h: the read-only tables and constants
of the library's own exp and log (own_exp.h, own_log.h).

Run with Debian's python3 and python3-mpmath:

    /usr/bin/python3 tools/gen_own_libm_tables.py > src/kernels/own_libm_tables.h

Every value is computed with 256-bit arithmetic, rounded once to double and
written as a hex-float (or hex bit pattern), so the header is reproducible.
The script also checks the properties the C++ code relies on (exact products
and sums) and stops if one of them fails.

exp:  x = k*ln2/N + r, N = 2^EXP_BITS, |r| <= ln2/(2N) (round to nearest).
      exp(x) = 2^(k/N) * exp(r); 2^(j/N) for j = k mod N comes from the table
      as a double hi with a relative correction tail (hi*(1+tail) ~ 2^(j/N)),
      exp(r) - 1 = r + r^2*(C2 + C3 r + C4 r^2 + C5 r^3).
log:  x = 2^k * z, z in [OFF, 2*OFF), z falls in one of N = 2^LOG_BITS
      subintervals; each has invc, a number with INVC_BITS significant bits
      close to 1/z, so r = z*invc - 1 is exactly representable and is computed
      exactly without fma (z is split in a 44-bit head and a 9-bit tail).
      log(x) = k*ln2 - log(invc) + log1p(r),
      log1p(r) = r + r^2*(A2 + A3 r + ... + A7 r^5).
"""

import struct
import sys

import mpmath
from mpmath import mp, mpf

mp.prec = 256

EXP_BITS = 7
EXP_N = 1 << EXP_BITS
LOG_BITS = 8
LOG_N = 1 << LOG_BITS
INVC_BITS = 9
# z = x * 2^-k lies in [asdouble(LOG_OFF), 2*asdouble(LOG_OFF)); the offset is
# moved by half a subinterval so that 1.0 sits in the middle of one.
LOG_OFF = 0x3FE6000000000000 - (1 << (52 - LOG_BITS - 1))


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


def check(cond, what):
    if not cond:
        sys.exit("gen_own_libm_tables: check failed: " + what)


def fit(f, r_max, degree):
    """Chebyshev fit of f on [-r_max, r_max]; coefficients low degree first,
    rounded to double, and the max error of the rounded polynomial."""
    poly, _ = mpmath.chebyfit(f, [-r_max, r_max], degree + 1, error=True)
    coeffs = [d(c) for c in reversed(poly)]
    err = mpf(0)
    for i in range(2001):
        t = -r_max + 2 * r_max * i / 2000
        v = mpf(0)
        for c in reversed(coeffs):
            v = v * t + mpf(c)
        err = max(err, abs(v - f(t)))
    return coeffs, err


def small_safe(f_exact, series):
    def g(t):
        t = mpf(t)
        if abs(t) < mpf(2) ** -40:
            return series(t)
        return f_exact(t)
    return g


# ---------------------------------------------------------------- exp
LN2 = mpmath.log(2)

# ln2/N split: the head has 35 significant bits so kd * head is exact for
# |k| < 2^18 (|x| < 1024 needs |k| < 2^17.1).
ln2n = LN2 / EXP_N
scale_hi = mpf(2) ** (34 - int(mpmath.floor(mpmath.log(ln2n, 2))))
exp_ln2hi_n = d(mpmath.nint(ln2n * scale_hi) / scale_hi)
exp_ln2lo_n = d(ln2n - mpf(exp_ln2hi_n))
check(mpf(exp_ln2hi_n) * scale_hi == mpmath.nint(mpf(exp_ln2hi_n) * scale_hi),
      "ln2/N head has 35 bits")
exp_inv_ln2_n = d(EXP_N / LN2)

exp_table = []
for j in range(EXP_N):
    t = mpf(2) ** (mpf(j) / EXP_N)
    hi = d(t)
    tail = d((t - mpf(hi)) / mpf(hi))
    exp_table.append((tail, bits(hi)))

exp_r_max = LN2 / (2 * EXP_N) * mpf("1.0001")
exp_q = small_safe(lambda t: (mpmath.exp(t) - 1 - t) / (t * t),
                   lambda t: mpf(1) / 2 + t / 6 + t * t / 24 + t ** 3 / 120)
exp_coeffs, exp_poly_err = fit(exp_q, exp_r_max, 3)
# error of r^2*q relative to exp(r) ~ 1, in units of 2^-53
exp_poly_rel = exp_poly_err * exp_r_max ** 2 * mpf(2) ** 53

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

# ---------------------------------------------------------------- log
log_ln2hi = d(mpmath.nint(LN2 * mpf(2) ** 42) / mpf(2) ** 42)  # 42 bits
log_ln2lo = d(LN2 - mpf(log_ln2hi))

log_table = []
log_r_max = mpf(0)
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
    # invc has at most INVC_BITS significant bits
    e = int(mpmath.floor(mpmath.log(invc, 2)))
    inv_step = mpf(2) ** (e - (INVC_BITS - 1))
    check(invc / inv_step == mpmath.nint(invc / inv_step), "invc bits")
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
    if i != one_index:
        # hi = w + r with w = logc_hi (k = 0) must be an exact two-sum
        check(abs(logc_hi) >= r_abs, "|logc| >= |r| in subinterval %d" % i)
    log_table.append((best, logc_hi, logc_lo))
check(one_index is not None and log_table[one_index] == (1.0, 0.0, 0.0),
      "subinterval holding 1.0")

log_r_fit = log_r_max * mpf("1.0001")
log_q = small_safe(lambda t: (mpmath.log1p(t) - t) / (t * t),
                   lambda t: -mpf(1) / 2 + t / 3 - t * t / 4 + t ** 3 / 5)
log_coeffs, log_poly_err = fit(log_q, log_r_fit, 5)
log_poly_abs = log_poly_err * log_r_fit ** 2

# ---------------------------------------------------------------- output
out = []
w = out.append
w("// Generated by tools/gen_own_libm_tables.py; do not edit by hand.")
w("// Tables and constants of zq::own::exp and zq::own::log.")
w("//")
w("// exp: polynomial error on |r| <= %s: %.3g * 2^-53 (relative)."
  % (mpmath.nstr(exp_r_max, 6), float(exp_poly_rel)))
w("// log: |r| <= %s; polynomial error: 2^%.1f (absolute)."
  % (mpmath.nstr(log_r_max, 6), float(mpmath.log(log_poly_abs, 2))))
w("#pragma once")
w("")
w("#include <cstdint>")
w("#include <cstring>")
w("")
w("namespace zq::own::detail {")
w("")
w("inline std::uint64_t to_bits(double x) noexcept {")
w("  std::uint64_t u;")
w("  std::memcpy(&u, &x, sizeof u);")
w("  return u;")
w("}")
w("")
w("inline double from_bits(std::uint64_t u) noexcept {")
w("  double x;")
w("  std::memcpy(&x, &u, sizeof x);")
w("  return x;")
w("}")
w("")
w("// ---- exp")
w("inline constexpr int kExpTableBits = %d;" % EXP_BITS)
w("inline constexpr double kExpInvLn2N = %s;  // N/ln2" % hexf(exp_inv_ln2_n))
w("inline constexpr double kExpLn2HiN = %s;  // ln2/N, 35-bit head"
  % hexf(exp_ln2hi_n))
w("inline constexpr double kExpLn2LoN = %s;  // ln2/N - head" % hexf(exp_ln2lo_n))
w("inline constexpr double kExpShift = 0x1.8p52;")
for n, c in zip(range(2, 6), exp_coeffs):
    w("inline constexpr double kExpC%d = %s;" % (n, hexf(c)))
w("// exp(x) rounds to +inf above this (to nearest), to +0 below kExpUnderflow.")
w("inline constexpr double kExpOverflow = %s;  // %r" % (hexf(exp_overflow), exp_overflow))
w("inline constexpr double kExpUnderflow = %s;  // %r"
  % (hexf(exp_underflow), exp_underflow))
w("")
w("struct ExpEntry {")
w("  double tail;         // hi*(1 + tail) = 2^(j/N) to about 2^-106")
w("  std::uint64_t hi;    // bits of 2^(j/N) rounded to double")
w("};")
w("")
w("inline constexpr ExpEntry kExpTable[%d] = {" % EXP_N)
for tail, hi in exp_table:
    w("    {%s, 0x%016xULL}," % (hexf(tail), hi))
w("};")
w("")
w("// ---- log")
w("inline constexpr int kLogTableBits = %d;" % LOG_BITS)
w("inline constexpr std::uint64_t kLogOff = 0x%016xULL;" % LOG_OFF)
w("inline constexpr double kLogLn2Hi = %s;  // ln2, 42-bit head" % hexf(log_ln2hi))
w("inline constexpr double kLogLn2Lo = %s;" % hexf(log_ln2lo))
for n, c in zip(range(2, 8), log_coeffs):
    w("inline constexpr double kLogA%d = %s;" % (n, hexf(c)))
w("")
w("struct LogEntry {")
w("  double invc;     // %d significant bits, close to 1/z over the subinterval"
  % INVC_BITS)
w("  double logc_hi;  // -log(invc), multiple of 2^-42")
w("  double logc_lo;  // -log(invc) - logc_hi")
w("};")
w("")
w("inline constexpr LogEntry kLogTable[%d] = {" % LOG_N)
for invc, lh, ll in log_table:
    w("    {%s, %s, %s}," % (hexf(invc), hexf(lh), hexf(ll)))
w("};")
w("")
w("}  // namespace zq::own::detail")
print("\n".join(out))
