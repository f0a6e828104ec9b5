// SPDX-License-Identifier: MIT
// Black-Scholes price of a European put on an underlying without dividends.
#pragma once

#include <type_traits>

#include "libm/libm.h"
#include "kernels/normal.h"
#include "kernels/price.h"
#include "simd/pair.h"
#include "simd/wide.h"

namespace zq::kernel {

// exp, log and sqrt of one double or of every lane of V (the library's own
// lane functions, or one call per lane; libm.h).
template <typename V>
[[gnu::always_inline]] inline V exp_of(V x) noexcept {
  if constexpr (std::is_same_v<V, double>) {
    return math::exp(x);
  } else {
    return math::exp_lanes(x);
  }
}
template <typename V>
[[gnu::always_inline]] inline V log_of(V x) noexcept {
  if constexpr (std::is_same_v<V, double>) {
    return math::log(x);
  } else {
    return math::log_lanes(x);
  }
}
template <typename V>
[[gnu::always_inline]] inline V sqrt_of(V x) noexcept {
  if constexpr (std::is_same_v<V, double>) {
    return math::sqrt(x);
  } else {
    return sqrt_lanes(x);
  }
}

// N(-x), the polynomial's 1 - N(x), from the value e of exp(pdf_exponent(x)).
// From zero up (the put's tail, where N(-x) is small) it is the product
// z t itself: the polynomial's lower tail with the relative accuracy of its
// two factors, where 1 - N(x) computed as 1 - (1 - z t) keeps only the
// multiples of 2^-53 and is 0 from x = 8.29 up. Below zero, 1 - z t: the q
// of cdfN_from_exp, which N(x) there is 1 minus. So N(x) + N(-x) is 1 up to
// the rounding of q for every x, and in real arithmetic exactly 1: the zero
// itself, of either sign, belongs to the upper branch in both.
template <typename V>
[[gnu::always_inline]] inline V cdfN_complement_from_parts(V x, const TailParts<V>& f,
                                                           const Constants<V>& c) noexcept {
  const V zt = f.z * f.t;
  return select_negative(x, c.one - zt, zt);
}

template <typename V>
[[gnu::always_inline]] inline V cdfN_complement_from_exp(V x, V e, const Constants<V>& c) noexcept {
  return cdfN_complement_from_parts(x, tail_parts(x, e, c), c);
}

// The put from M1 = N(-d1) and M2 = N(-d2): (M2 e^-g) K - M1 S, the call's
// two terms with the complements, in the same grouping.
template <typename V>
[[gnu::always_inline]] inline V put_price(V M1, V S, V M2, V D, V K) noexcept {
  return (M2 * D) * K - M1 * S;
}

// The put, written once for double and for lanes: the steps of bsc (v, g,
// ln(S/K), e^-g, d1 with its zero-v limit, d2, both exps) with N(-d1) and
// N(-d2) in place of N(d1) and N(d2). Where v is zero it has the call's
// limits: e^-g K - S below the forward, 0 above it, N(-0) e^-g K - N(-0) S
// at it; in real arithmetic bsc - bsp = S - e^-g K exactly (docs/accuracy.md
// bounds the rounding).
template <typename V>
[[gnu::always_inline]] inline V bsp_lanes(V S, V K, V T, V r, V sigma) noexcept {
  const Constants<V>& c = constants_in_memory(kLaneConstants<V>);
  const V v = sqrt_of(T) * sigma;
  const V g = T * r;
  const V L = log_of(S / K);
  const V D = exp_of(-g);
  const V d1 = d1_of(L, g, v, c);
  const V d2 = d1 - v;
  const V M1 = cdfN_complement_from_exp(d1, exp_of(pdf_exponent(d1, c)), c);
  const V M2 = cdfN_complement_from_exp(d2, exp_of(pdf_exponent(d2, c)), c);
  return put_price(M1, S, M2, D, K);
}

// One put.
[[gnu::always_inline]] inline double bsp(double S, double K, double T, double r, double sigma) noexcept {
  return bsp_lanes(S, K, T, r, sigma);
}

}  // namespace zq::kernel
