// SPDX-License-Identifier: MIT
// Black-Scholes price of a European call on an underlying without dividends.
#pragma once

#include "libm/libm.h"
#include "kernels/normal.h"
#include "simd/pair.h"


namespace zq::kernel {

// The price formula, written once for double and for Pair (two passes of
// bsc_testsum side by side): v = sqrt(T) sigma, g = T r,
// d1 = (ln(S/K) + g)/v + v/2, d2 = d1 - v, price = N(d1) S - (N(d2) e^-g) K.
template <typename V>
[[gnu::always_inline]] inline V d1_of(V L, V g, V v, const Constants<V>& c) noexcept {
  return (L + g) / v + v * c.half;
}

template <typename V>
[[gnu::always_inline]] inline V call_price(V N1, V S, V N2, V D, V K) noexcept {
  return N1 * S - (N2 * D) * K;
}

// The order of the calls is chosen for the processor, not by the formula:
// e^-g depends only on T and r, so it is called right after log and runs
// while the division and the exp calls that wait for log are not yet ready;
// N(d1) and N(d2) are computed side by side as one pair, their two exps one
// two-lane exp where the library has one (math::exp_pair). Each operation is still the same
// rounded double operation on the same operands.
[[gnu::always_inline]] inline double bsc(double S, double K, double T, double r, double sigma) noexcept {
  const double v = math::sqrt(T) * sigma;
  const double g = T * r;
  const double L = math::log(S / K);
  const double D = math::exp(-g);
  const double d1 = d1_of(L, g, v, kConstants);
  const double d2 = d1 - v;
  const Pair d = make_pair(d1, d2);
  const PairConstants& c = constants_in_memory(kPairConstants);
  const Pair N = cdfN_from_exp(d, math::exp_pair(pdf_exponent(d, c)), c);
  return call_price(lo(N), S, hi(N), D, K);
}

}  // namespace zq::kernel

