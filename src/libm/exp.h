// SPDX-License-Identifier: MIT
// The library's own double-precision exp, for builds whose C library exp is
// unsuitable (see libm.h). Correctly rounded in all four rounding modes: the
// result is the exact exp(x) rounded once in the caller's mode. Plain double
// and integer arithmetic: no x87, no fma, no errno, and the floating-point
// environment is never read or changed. Special values as C17 Annex F has
// them; overflow and underflow raise their flags as IEEE arithmetic does.
//
// Method. The table-driven exponential of P. T. P. Tang ("Table-driven
// implementation of the exponential function in IEEE floating-point
// arithmetic", ACM TOMS 15(2), 1989), with N = 512 and the layout of Arm's
// optimized-routines exp (math/exp.c: a 2^(j/N) table, k read from the low
// bits of x*N/ln2 + 1.5*2^52), made correctly rounded by A. Ziv's strategy
// ("Fast evaluation of elementary mathematical functions with correctly
// rounded last bit", ACM TOMS 17(3), 1991): a fast path with a proven error
// bound and a rounding test, and an accurate path (libm/accurate.h) when the
// test fails.
//
// Fast path, for 2^-54 <= |x| < 708 (results in the normal range):
//   x = k*ln2/N + r, k = x*N/ln2 rounded to an integer in the caller's mode,
//   |r| <= 0.00136 (half that to nearest),
//   exp(x) = 2^e * T * exp(r),   T = 2^(j/N), k = e*N + j, 0 <= j < N.
// r = r1 + r2 + r_tail: x - k*ln2hi/N (ln2hi/N has 34 bits) is cut into r1,
// on the 2^-26 grid (<= 17 bits), and r2, both exact (to 2^-78 in the
// directed modes), and r_tail = -k*ln2lo/N. T = head + rest to 2^-79, with a
// 26-bit head, so head*r1 is exact and on the 2^-51 grid, and so is
// h = head + head*r1 (below 4). Then
//   T*exp(r) = h + X + T*p(r),   X = rest*(1 + r) + head*(r2 + r_tail),
// where p(r) ~ exp(r) - 1 - r (degree 5, error 2^-69.5), evaluated at
// r = r_head + r_tail and multiplied by the table's double hi ~ T, and
// l = hi*p(r) + X. A running error analysis (tools/gen_own_libm_tables.py,
// which allows one ulp per operation so that it holds in the directed modes)
// bounds
//   |h + l - T*exp(r)| < 2^-67.07   (T*exp(r) in [0.99, 2.01)).
// The rounding test (rounding_decided, libm/bits.h) with err = kExpFastErr,
// valid in any rounding mode. Multiplying by 2^e is then exact. The test fails for about one argument in 15000.
//
// Everything is a fixed sequence of operations up to the rounding test, so
// a two-lane version can follow it lane by lane and call the scalar
// exp_special/exp_accurate for a lane outside the range or failing the test.
//
// Needs -ffp-contract=off (or an ISO -std= mode) so that no a*b+c is fused.
#pragma once

#include <cstdint>

#include "libm/accurate.h"
#include "libm/bits.h"
#include "libm/tables.h"

namespace zq::own {

namespace detail {

// |x| < 2^-54, |x| >= 708, infinities and NaNs. The result is stored
// through `out` rather than returned: on 32-bit x86 a returned double would
// travel on the x87 stack.
[[gnu::noinline, gnu::cold]] inline void exp_special(double x, double& out) noexcept {
  const std::uint64_t ax = to_bits(x) & ~kSignBit;
  if (ax < to_bits(0x1p-54)) {
    // exp(x) lies strictly between 1 + x and the double next to 1 on the
    // side of x, as 1 + x does: rounding 1 + x rounds exp(x). exp(±0) = 1.
    out = 1.0 + x;
    return;
  }
  if (ax >= 0x7ff0000000000000ULL) {
    if (ax > 0x7ff0000000000000ULL) {
      out = x + x;  // NaN, quieted
    } else {
      out = (to_bits(x) & kSignBit) != 0 ? 0.0 : x;  // exp(-inf) = +0
    }
    return;
  }
  // Certain overflow and underflow, rounded in the caller's mode (+inf or
  // DBL_MAX, +0 or the smallest subnormal) with the flags raised. The
  // operands depend on x so that nothing is folded at compile time.
  if (x > kExpOverflow) {
    out = x * 0x1p1023;
    return;
  }
  if (x < kExpUnderflow) {
    out = (0x1p-1022 / -x) * 0x1p-60;
    return;
  }
  bool undecided = false;
  exp_accurate(x, out, undecided);
}

[[gnu::noinline, gnu::cold]] inline void exp_slow(double x, double& out) noexcept {
  bool undecided = false;
  exp_accurate(x, out, undecided);
}

}  // namespace detail

inline double exp(double x) noexcept {
  using namespace detail;
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kExpTableBits) - 1;
  constexpr std::uint64_t kTiny = 0x3c90000000000000ULL;   // 2^-54
  constexpr std::uint64_t kLarge = 0x4086200000000000ULL;  // 708.0

  const std::uint64_t ax = to_bits(x) & ~kSignBit;
  if (ax - kTiny >= kLarge - kTiny) {
    double out;
    exp_special(x, out);
    return out;
  }

  // k = x*N/ln2 rounded to an integer in the caller's mode, read from the
  // low bits of the sum with the shift: |x*N/ln2 - k| < 1 + 2^-33, k is 0 or
  // has the sign of x, |k| < 2^19, and k*ln2hi/N is exact.
  const double shifted = x * kExpInvLn2N + kExpShift;
  const std::uint64_t ki = to_bits(shifted);
  const double kd = shifted - kExpShift;  // exact
  const double kc = kd * kExpLn2HiN;      // exact
  // r_head = x - kc, |r_head| < 2^-9, is exact when |x| >= 2^-10 (x and kc
  // on the 2^-62 grid); otherwise (k = ±1 in a directed mode) it may be off
  // by r_fix, |r_fix| < ulp(r_head) <= 2^-61, which r2 below recovers.
  const double r_head = x - kc;
  const double r_tail = kd * kExpLn2LoNNeg;
  const double r = r_head + r_tail;  // the polynomial's argument
  const ExpEntry& t = kExpTable[ki & kIndexMask];

  // r1: r_head on the 2^-26 grid (any rounding mode), exact, <= 17 bits. r1 +
  // kc is exact too (both on the 2^-43 grid, below 2^10), and x - (r1 + kc)
  // = r_head + r_fix - r1 is exact whenever Sterbenz's lemma applies, and
  // within 2^-78 otherwise (|x| < 2^-24 with k != 0 or r1 != 0, which only
  // the directed modes give).
  const double r1 = (r_head + kExpSplit) - kExpSplit;
  const double r2 = x - (r1 + kc);
  // head*r1 is exact and on the 2^-51 grid, as head is: h is exact too.
  const double h = t.head + t.head * r1;

  // X: everything but h and hi*p(r), which comes last (the longest chain).
  const double big_x = t.rest * (1.0 + r) + t.head * (r2 + r_tail);
  const double rr = r * r;
  const double q = (kExpC2 + r * kExpC3) + rr * (kExpC4 + r * kExpC5);
  const double hp = (t.hi * rr) * q;

  const double l = hp + big_x;
  double rounded;
  const bool decided = rounding_decided(h, l, kExpFastErr, rounded);
  // 2^e, e = k div N, -1022 <= e <= 1021 here: the bits of the shift above
  // k leave the exponent field, the arithmetic on ki is modulo 2^64.
  const double scale = from_bits(((ki >> kExpTableBits) + 1023) << 52);
  if (decided) return rounded * scale;
  double out;
  exp_slow(x, out);
  return out;
}

}  // namespace zq::own
