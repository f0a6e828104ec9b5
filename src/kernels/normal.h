// Standard normal density and distribution.
//
// Every step is one double operation in the order written; the kernels are
// built with -ffp-contract=off so that no multiply and add are fused.
#pragma once

#include "libm.h"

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

}  // namespace zq::kernel
