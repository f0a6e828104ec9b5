// Standard normal density and distribution.
//
// Every step is one double operation in the order written; the kernels are
// built with -ffp-contract=off so that no multiply and add are fused.
#pragma once

#include "libm.h"
#include "pair.h"

namespace zq::kernel {

inline constexpr double kInvSqrt2Pi = 0.3989422804014327;  // 0x3FD9884533D43651
inline constexpr double kMinusHalf = -0.5;

// Abramowitz & Stegun 26.2.17.
inline constexpr double kP = 0.2316419;
inline constexpr double kB1 = 0.31938153;
inline constexpr double kB2 = 0.356563782;   // subtracted
inline constexpr double kB3 = 1.781477937;
inline constexpr double kB4 = 1.821255978;   // subtracted
inline constexpr double kB5 = 1.330274429;

inline double pdfN(double x) noexcept {
  const double y = (x * x) * kMinusHalf;
  return math::exp(y) * kInvSqrt2Pi;
}

inline double cdfN_simple(double x) noexcept {
  const double z = pdfN(x);
  const double a = math::fabs(x);
  const double k = 1.0 / (a * kP + 1.0);
  double t = k * kB5;
  t = t - kB4;
  t = t * k;
  t = t + kB3;
  t = t * k;
  t = t - kB2;
  t = t * k;
  t = t + kB1;
  t = t * k;
  const double q = 1.0 - z * t;
  // A numeric test: -0.0 takes the upper branch.
  return x < 0.0 ? 1.0 - q : q;
}

// The same two functions for two arguments at once, in stages so that a
// caller can place the exp calls where their latency overlaps other work:
// pdf_exponent gives the argument of exp, cdfN_from_exp finishes cdfN_simple
// from the value of exp. Every lane follows the scalar steps above exactly.
//
// The constants as pairs in memory, so that each is one operand of a packed
// instruction rather than a scalar load and a shuffle. A caller that runs
// these in a loop around library calls can hand in the table through a
// pointer the compiler cannot follow (see bsc_testsum): it then reads each
// constant where it is used instead of holding all of them in registers,
// which every call would make it save and restore.
struct alignas(16) PairConstants {
  Pair minus_half, inv_sqrt_2pi, p, one, b1, b2, b3, b4, b5, half, zero;
};

inline constexpr PairConstants kPairConstants = {
    splat(kMinusHalf), splat(kInvSqrt2Pi), splat(kP), splat(1.0), splat(kB1), splat(kB2),
    splat(kB3),        splat(kB4),         splat(kB5), splat(0.5), splat(0.0)};

inline Pair pdf_exponent(Pair x, const PairConstants& c = kPairConstants) noexcept {
  return (x * x) * c.minus_half;
}

inline Pair cdfN_from_exp(Pair x, Pair e, const PairConstants& c = kPairConstants) noexcept {
  const Pair z = e * c.inv_sqrt_2pi;
  const Pair a = abs(x);
  const Pair k = c.one / (a * c.p + c.one);
  Pair t = k * c.b5;
  t = t - c.b4;
  t = t * k;
  t = t + c.b3;
  t = t * k;
  t = t - c.b2;
  t = t * k;
  t = t + c.b1;
  t = t * k;
  const Pair q = c.one - z * t;
  return select_negative(x, c.one - q, q);
}

}  // namespace zq::kernel
