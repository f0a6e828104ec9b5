// Black-Scholes price of a European call on an underlying without dividends.
#pragma once

#include "libm.h"
#include "normal.h"

namespace zq::kernel {

inline constexpr double kHalf = 0.5;

inline double bsc(double S, double K, double T, double r, double sigma) noexcept {
  const double v = math::sqrt(T) * sigma;
  const double g = T * r;
  // ln of the quotient, and the half-variance term added after the division.
  const double d1 = (math::log(S / K) + g) / v + v * kHalf;
  const double A = cdfN_simple(d1) * S;
  const double d2 = d1 - v;
  const double B = cdfN_simple(d2);
  const double D = math::exp(-g);
  return A - (B * D) * K;
}

}  // namespace zq::kernel
