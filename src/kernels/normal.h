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
inline Pair pdf_exponent(Pair x) noexcept {
  static constexpr Pair kPairMinusHalf = splat(kMinusHalf);
  return (x * x) * kPairMinusHalf;
}

inline Pair exp_lanes(Pair y) noexcept {
  return make_pair(math::exp(lo(y)), math::exp(hi(y)));
}

inline Pair cdfN_from_exp(Pair x, Pair e) noexcept {
  // The constants as pairs in memory, so that each is one operand of a
  // packed instruction rather than a scalar load and a shuffle.
  static constexpr Pair kPairInvSqrt2Pi = splat(kInvSqrt2Pi);
  static constexpr Pair kPairP = splat(kP), kPairOne = splat(1.0);
  static constexpr Pair kPairB1 = splat(kB1), kPairB2 = splat(kB2), kPairB3 = splat(kB3),
                        kPairB4 = splat(kB4), kPairB5 = splat(kB5);
  const Pair z = e * kPairInvSqrt2Pi;
  const Pair a = abs(x);
  const Pair k = kPairOne / (a * kPairP + kPairOne);
  Pair t = k * kPairB5;
  t = t - kPairB4;
  t = t * k;
  t = t + kPairB3;
  t = t * k;
  t = t - kPairB2;
  t = t * k;
  t = t + kPairB1;
  t = t * k;
  const Pair q = kPairOne - z * t;
  return select_negative(x, kPairOne - q, q);
}

}  // namespace zq::kernel
