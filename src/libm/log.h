// SPDX-License-Identifier: MIT
// The library's own double-precision natural logarithm, for builds whose C
// library log is unsuitable (see libm.h). Correctly rounded in all four
// rounding modes: the exact log(x) rounded once in the caller's mode. Plain
// double and integer arithmetic: no x87, no fma, no errno, and the
// floating-point environment is never read or changed. Special values as
// C17 Annex F has them (log(±0) = -inf with divide-by-zero, log(x < 0) = NaN
// with invalid, log(1) = +0 in every mode).
//
// Method. The table-driven logarithm of P. T. P. Tang ("Table-driven
// implementation of the logarithm function in IEEE floating-point
// arithmetic", ACM TOMS 16(4), 1990) in the layout of Arm's
// optimized-routines log (math/log.c: short reciprocals over subintervals
// of [0.686, 1.373), the one around 1.0 with reciprocal 1, and r computed
// exactly without fma; here 2^9 subintervals), made correctly rounded by
// Ziv's strategy as in libm/exp.h: a fast path with a proven error bound and
// a rounding test, and an accurate path (libm/accurate.h) when the test fails.
//
// Fast path: x = 2^k * z with z in [0.686, 1.373); z falls in a subinterval
// with a 10-bit number invc close to 1/z. Then
//   log(x) = k*ln2 - log(invc) + log1p(r),   r = z*invc - 1,  |r| < 0.00147,
// r exact (z split into a 43-bit head and a 10-bit tail). w = k*ln2hi +
// logc_hi is exact (multiples of 2^-42), hi0 + lo0 = w + r exactly (Fast2Sum,
// |w| >= |r| or w = 0, exact here in every rounding mode: see Boldo, Graillat
// and Muller, "On the robustness of the 2Sum and Fast2Sum algorithms", ACM
// TOMS 44(1), 2017), and -r^2/2 is added
// exactly too: with r = r_head + r_rest (r_head 26 bits), r_head^2/2 is
// exact and joins hi by a second Fast2Sum. What is left is small:
//   l = r^3*q(r) + (e2 + ((k*ln2lo + logc_lo) + sq_lo + lo0)),
//   sq_lo = -(r_head*r_rest + r_rest^2/2) = (r_head + r)*(r_rest*-0.5),
// with q of degree 4 (error 2^-53.6 |r|^3). The running error analysis of
// tools/gen_own_libm_tables.py (one ulp per operation, so every rounding
// mode) bounds |hi + l - log(x)| < 2^-67.77 |hi|: near 1 (w = 0) every term
// scales with r, elsewhere |log x| >= 2^-11. The rounding test is the one of
// libm/exp.h with err = kLogFastErr * |hi|; it fails for about one argument
// in 14000.
//
// Everything is a fixed sequence of operations up to the rounding test, so
// a two-lane version can follow it lane by lane and call the scalar path
// for a lane with a special argument or failing the test.
//
// Needs -ffp-contract=off (or an ISO -std= mode) so that no a*b+c is fused.
#pragma once

#include <cmath>
#include <cstdint>

#include "libm/accurate.h"
#include "libm/bits.h"
#include "libm/tables.h"

namespace zq::own {

namespace detail {

[[gnu::noinline, gnu::cold]] inline void log_slow(double x, double hi, double l,
                                                  double& out) noexcept {
  bool undecided = false;
  log_accurate(x, hi + l, out, undecided);
}

}  // namespace detail

inline double log(double x) noexcept {
  using namespace detail;
  constexpr int kIndexShift = 52 - kLogTableBits;
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kLogTableBits) - 1;
  constexpr std::uint64_t kExpMask = std::uint64_t{0xfff} << 52;
  constexpr std::uint64_t kMinNormal = 0x0010000000000000ULL;
  constexpr std::uint64_t kInf = 0x7ff0000000000000ULL;
  constexpr std::uint64_t kSquareMask = ~((std::uint64_t{1} << 27) - 1);  // 26 bits

  std::uint64_t ix = to_bits(x);
  // Zero, subnormals, negative numbers, infinities and NaNs.
  if (ix - kMinNormal >= kInf - kMinNormal) {
    if ((ix << 1) == 0) return -1.0 / (x * x);     // -inf, divide-by-zero
    if (ix == kInf) return x;                       // +inf
    if (x != x) return x + x;                       // NaN, quieted
    if ((ix >> 63) != 0) return (x - x) / (x - x);  // x < 0: NaN, invalid
    // Subnormal: scale into the normal range (exact) and correct k.
    ix = to_bits(x * 0x1p52) - (std::uint64_t{52} << 52);
  }
  // log(1) is +0 in every rounding mode.
  if (ix == 0x3ff0000000000000ULL) return 0.0;

  const std::uint64_t tmp = ix - kLogOff;
  const LogEntry& c = kLogTable[(tmp >> kIndexShift) & kIndexMask];
  // Arithmetic shift: k is negative for x below the offset's binade. An int
  // (|k| <= 1075) converts with cvtsi2sd on 32-bit x86 too, not with x87.
  const int k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  const std::uint64_t iz = ix - (tmp & kExpMask);
  const double z = from_bits(iz);
  const double z_head = from_bits(iz & ~((std::uint64_t{1} << kLogZTailBits) - 1));
  const double z_tail = z - z_head;

  // All three operations are exact: z_head*invc has <= 53 bits and is within
  // a factor 2 of 1, z_tail*invc has <= 20 bits, and the sum is representable.
  const double r = (z_head * c.invc - 1.0) + z_tail * c.invc;

  const double kd = static_cast<double>(k);
  const double w = kd * kLogLn2Hi + c.logc_hi;  // exact: multiples of 2^-42
  const double hi0 = w + r;
  const double lo0 = (w - hi0) + r;  // exact: w + r = hi0 + lo0

  // -r^2/2 = sq_hi + sq_lo, sq_hi exact.
  const double r_head = from_bits(to_bits(r) & kSquareMask);
  const double r_rest = r - r_head;                    // exact
  const double sq_hi = (r_head * r_head) * -0.5;       // exact
  // -(r_head*r_rest + r_rest^2/2) = (r_head + r)*(r_rest*-0.5)
  const double sq_lo = (r_head + r) * (r_rest * -0.5);
  const double hi = hi0 + sq_hi;
  const double e2 = (hi0 - hi) + sq_hi;  // hi0 + sq_hi = hi + e2 (to 2^-104 |hi|)

  const double rr = r * r;
  const double q = (kLogA3 + r * kLogA4) + rr * (kLogA5 + r * kLogA6) + (rr * rr) * kLogA7;
  const double tails = kd * kLogLn2Lo + c.logc_lo;
  const double l = (rr * r) * q + (e2 + ((tails + sq_lo) + lo0));

  // |hi| by std::fabs stays in the SSE registers (andpd) on x86-64; GCC
  // computes it on the x87 unit for 32-bit x86, so there through the bits.
#if defined(__i386__)
  const double abs_hi = from_bits(to_bits(hi) & ~kSignBit);
#else
  const double abs_hi = std::fabs(hi);
#endif
  const double err = kLogFastErr * abs_hi;
  double rounded;
  if (rounding_decided(hi, l, err, rounded)) return rounded;
  double out;
  log_slow(x, hi, l, out);
  return out;
}

}  // namespace zq::own
