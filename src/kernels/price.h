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
//
// Where v is zero (T or sigma +0 or -0, or their product underflows), d1 is
// the formula's limit as v goes to +0, whatever the sign of the zero: with
// u = ln(S/K) + g, +inf or -inf as u is positive or negative, 0 where u is
// zero, NaN where u is NaN. So a zero v divides as +0 (u / +0 is that
// infinity, and the NaN), and where u is zero too the quotient 0 / 0 is
// replaced by +0. Both are bit operations on the lanes where v is zero, so
// every lane with v nonzero keeps its bits. d2 = d1 - v is then d1, and the
// price follows by the usual steps: S - e^-g K above the forward, 0 below
// it, N(0) S - N(0) e^-g K at it.
template <typename V>
[[gnu::always_inline]] inline V d1_of(V L, V g, V v, const Constants<V>& c) noexcept {
  const V u = L + g;
  const auto v_zero = v == c.zero;
  const V d1 = u / zero_where(v_zero, v) + v * c.half;
  return zero_where(v_zero & (u == c.zero), d1);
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

