// SPDX-License-Identifier: MIT
// The accurate paths of the library's own exp and log: the exact value to
// about 2^-162 (relative), in fixed point with a 176-bit fraction
// (libm/fixed.h), rounded once in the caller's rounding mode. Taken only when
// the fast path's rounding test cannot settle the result (how often:
// libm/tables.h) and for exp's arguments near overflow and with subnormal
// results.
//
// Why 2^-162 is enough: the arguments whose result lies closest to a
// rounding boundary are known (Lefèvre and Muller, "Worst cases for correct
// rounding of the elementary functions in double precision", ARITH 15, 2001;
// V. Lefèvre's tables of hard-to-round cases): none of exp or log comes
// within 2^-(53+70) of a boundary, relative, outside the ranges the fast
// paths settle without this code (|x| < 2^-54 for exp, x = 1 for log).
// The rounding (fixed_round) still checks that the error bound settles the
// result and reports when it does not; the MPFR test counts such reports.
//
// Error bounds, in units of the last fixed-point bit (2^-176):
// exp_fixed: the series of exp(s), s = t/2^10 truncated, at 15 terms leaves
//   < 2^-181; each Horner step truncates once (< 2^-176) and the constant
//   1/n! once, the earlier errors shrink by s < 2^-10: |error| < 2^-174.3,
//   relative to exp(s) >= 0.999. Each of the 10 squarings doubles the
//   relative error and adds 2^-176/0.36: relative error < 2^-163.4.
// exp_accurate: r = |x| - |e|*ln2 is off by |e|*2^-176 < 2^-165.9 (the
//   constant's truncation), so exp(r) is within 2^-163.1 relative, < 2^13.4
//   units of its value below 1.42.
// log_accurate: two Newton steps y += m*exp(-y) - 1 from |y - log m| <
//   2^-42.4 (the error d goes to d^2/2: 2^-85.8, then 2^-172.6, below the
//   arithmetic's own 2^-163.3 from exp_fixed and the product); plus
//   |e|*ln2's 2^-165.9: < 2^13.1 units.
// The rounding is given 2^16 units.
#pragma once

#include <cstdint>

#include "libm/bits.h"
#include "libm/fixed.h"
#include "libm/tables.h"

namespace zq::own::detail {

inline constexpr std::uint64_t kAccurateErr = std::uint64_t{1} << 16;

// exp(t) or exp(-t) for 0 <= t < 1.
inline Fixed exp_fixed(const Fixed& t, bool negative) noexcept {
  constexpr int kTerms = static_cast<int>(sizeof kFixedInvFactorial / sizeof kFixedInvFactorial[0]);
  const Fixed s = fixed_shr(t, kExpSeriesHalvings);
  Fixed p = fixed_from(kFixedInvFactorial[kTerms - 1]);
  for (int n = kTerms - 2; n >= 0; --n) {
    const Fixed sp = fixed_mul(s, p);
    const Fixed c = fixed_from(kFixedInvFactorial[n]);
    // With a negative argument every partial sum stays positive: s*p < 1/n!.
    p = negative ? fixed_sub(c, sp) : fixed_add(c, sp);
  }
  for (int i = 0; i < kExpSeriesHalvings; ++i) p = fixed_mul(p, p);
  return p;
}

struct SignedFixed {
  Fixed mag;
  bool negative;
};

inline SignedFixed signed_add(const SignedFixed& a, const SignedFixed& b) noexcept {
  if (a.negative == b.negative) return {fixed_add(a.mag, b.mag), a.negative};
  if (fixed_less(a.mag, b.mag)) return {fixed_sub(b.mag, a.mag), b.negative};
  return {fixed_sub(a.mag, b.mag), a.negative};
}

// ±0.5 with the sign of x.
inline double half_with_sign(double x) noexcept {
  return from_bits((to_bits(x) & kSignBit) | to_bits(0.5));
}

// exp(x) for 2^-54 <= |x|, kExpUnderflow <= x <= kExpOverflow. The result is
// stored through `out` (on 32-bit x86 a returned double would travel on the
// x87 stack); `undecided` reports an unsettled rounding.
[[gnu::noinline, gnu::cold]] inline void exp_accurate(double x, double& out,
                                                      bool& undecided) noexcept {
  // x = e*ln2 + r, |r| <= ln2/2 + 2^-40.
  const int e = static_cast<int>(x * (kExpInvLn2N / (1 << kExpTableBits)) + half_with_sign(x));
  const Fixed ax = fixed_from_double(x);
  const Fixed el = fixed_mul_int(fixed_from(kFixedLn2), static_cast<std::uint32_t>(e < 0 ? -e : e));
  bool negative = (to_bits(x) & kSignBit) != 0;  // e has the sign of x, or is 0
  Fixed r{};
  if (fixed_less(ax, el)) {
    r = fixed_sub(el, ax);
    negative = !negative;
  } else {
    r = fixed_sub(ax, el);
  }
  out = fixed_round(exp_fixed(r, negative), e, false, kAccurateErr, undecided);
}

// log(x) for finite x > 0, x != 1; `approx` is log(x) within 2^-51.9
// relative (the fast path's hi + l). Same conventions as exp_accurate.
[[gnu::noinline, gnu::cold]] inline void log_accurate(double x, double approx, double& out,
                                                      bool& undecided) noexcept {
  // x = 2^e * m, 1 <= m < 2.
  std::uint64_t ix = to_bits(x);
  int e = 0;
  if (ix < (std::uint64_t{1} << 52)) {  // subnormal: scale (exactly) first
    ix = to_bits(x * 0x1p52);
    e = -52;
  }
  e += static_cast<int>(ix >> 52) - 1023;
  const double m = from_bits((ix & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52));
  const Fixed fm = fixed_from_double(m);
  const SignedFixed el{fixed_mul_int(fixed_from(kFixedLn2), static_cast<std::uint32_t>(e < 0 ? -e : e)),
                       e < 0};
  // First guess for log(m) = log(x) - e*ln2, within 2^-42.4.
  SignedFixed y = signed_add(SignedFixed{fixed_from_double(approx), approx < 0},
                             SignedFixed{el.mag, !el.negative});
  Fixed one{};
  one.w[kFixedFracBits / 64] = std::uint64_t{1} << (kFixedFracBits % 64);
  for (int step = 0; step < 2; ++step) {
    // y += m*exp(-y) - 1
    const Fixed p = fixed_mul(fm, exp_fixed(y.mag, !y.negative));
    const SignedFixed d = fixed_less(p, one) ? SignedFixed{fixed_sub(one, p), true}
                                             : SignedFixed{fixed_sub(p, one), false};
    y = signed_add(y, d);
  }
  const SignedFixed sum = signed_add(el, y);
  out = fixed_round(sum.mag, 0, sum.negative, kAccurateErr, undecided);
}

}  // namespace zq::own::detail
