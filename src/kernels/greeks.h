// SPDX-License-Identifier: MIT
// First-order Greeks of calls and puts: the derivatives of the prices that
// bsc and bsp compute.
//
// The price is C = N(d1) S - N(d2) e^-g K with the library's polynomial N,
// not the exact normal distribution, so its slopes are not the textbook
// ones: N'(x) is not the density phi(x), and S N'(d1) = e^-g K N'(d2) no
// longer holds. Each Greek here is the exact derivative, in real arithmetic,
// of the real function that bsc (bsp) rounds, so that finite differences of
// bsc (bsp) converge to it until their own rounding takes over
// (docs/greeks.md: the bounds, and how far these are from the textbook
// forms).
//
// The polynomial, for x of either sign with a = |x|, k = 1 / (p a + 1):
//   N(x) = 1 - z t(k) from zero up, z t(k) below, z = phi(x);
//   n(x)  = N'(x) = z m,        m  = a t + p k^2 t'(k);
//   n'(x) = z (s m' - x m),     m' = t - p k^2 ((a + 2 p k) t' + p k^2 t''),
// s the sign of x (+1 at zero), t' and t'' the derivatives of t in k.
// With u = ln(S/K) + rT, v = sigma sqrt(T), D = e^-rT, W = S n(d1) - D K n(d2)
// (zero in the textbook), the chain rule through d1 = u/v + v/2 and
// d2 = u/v - v/2 gives
//   delta = N(d1) + W / (v S)             (put: W / (v S) - N(-d1))
//   gamma = (2 n(d1) + (S n'(d1) - D K n'(d2)) / (S v)) / (S v) - W / (v S^2)
//   vega  = sqrt(T) (S n(d1) - d1 W / v)                         (d/d sigma)
//   rho   = T R,  R = W / v + D K N(d2)   (put: W / v - D K N(-d2))  (d/d r)
//   theta = -(r R + (S n(d1) - d1 W / v) sigma / (2 sqrt(T)))  (-d/d T, per
//           unit of time: a year where T is in years)
// The put's N(-x) is its own tail (put.h), so a far out-of-the-money put's
// delta and rho keep their relative accuracy.
//
// Where v is zero (T or sigma zero), away from the forward, n(d1) = n(d2) = 0
// and the Greeks are their limits: delta 1 or 0 (put 0 or -1), gamma and
// vega 0, rho T D K or 0 (put 0 or -T D K), theta -r D K or 0 (put 0 or
// r D K). Each quotient with a zero numerator is taken as +0 (a bit
// operation, as in d1_of), so 0 / 0 gives no NaN there. At the forward itself
// the limits do not exist, and infinities or NaN come out.
#pragma once

#include "libm/libm.h"
#include "kernels/normal.h"
#include "kernels/price.h"
#include "kernels/put.h"
#include "simd/pair.h"
#include "simd/wide.h"

namespace zq::kernel {

template <typename V>
struct Greeks {
  V delta, gamma, vega, theta, rho;
};

// The coefficients of t'(k) and t''(k): each a b of normal.h times its power,
// rounded once when compiled.
template <typename V>
struct SlopeConstants {
  V b5x5, b4x4, b3x3, b2x2, b5x20, b4x12, b3x6;
};
template <typename V>
inline constexpr SlopeConstants<V> kSlopeConstants = {
    splat_lanes<V>(5.0 * kB5),  splat_lanes<V>(4.0 * kB4),  splat_lanes<V>(3.0 * kB3),
    splat_lanes<V>(2.0 * kB2),  splat_lanes<V>(20.0 * kB5), splat_lanes<V>(12.0 * kB4),
    splat_lanes<V>(6.0 * kB3)};

// a / b, or +0 where a is zero (the 0 / 0 of the zero-v limits).
template <typename V>
[[gnu::always_inline]] inline V quotient_or_zero(V a, V b, const Constants<V>& c) noexcept {
  return zero_where(a == c.zero, a / b);
}
// z m, or +0 where z is zero (the density underflows, or x is infinite and
// m is NaN).
template <typename V>
[[gnu::always_inline]] inline V product_or_zero(V z, V m, const Constants<V>& c) noexcept {
  return zero_where(z == c.zero, z * m);
}

// The polynomial's slope n(x) = z m and, with Curvature, its derivative
// n'(x) = z (s m' - x m), from its pieces.
template <typename V>
struct Slope {
  V n, dn;
};
template <bool Curvature, typename V>
[[gnu::always_inline]] inline Slope<V> slope_of(V x, const TailParts<V>& f, const Constants<V>& c,
                                                const SlopeConstants<V>& s) noexcept {
  const V k = f.k;
  V t1 = k * s.b5x5;  // t'(k) = b1 + 2 b2 k + 3 b3 k^2 + 4 b4 k^3 + 5 b5 k^4
  t1 = t1 - s.b4x4;
  t1 = t1 * k;
  t1 = t1 + s.b3x3;
  t1 = t1 * k;
  t1 = t1 - s.b2x2;
  t1 = t1 * k;
  t1 = t1 + c.b1;
  const V pk = c.p * k;
  const V A = pk * k;
  const V m = f.a * f.t + A * t1;
  Slope<V> out{};
  out.n = product_or_zero(f.z, m, c);
  if constexpr (Curvature) {
    V t2 = k * s.b5x20;  // t''(k) = 2 b2 + 6 b3 k + 12 b4 k^2 + 20 b5 k^3
    t2 = t2 - s.b4x12;
    t2 = t2 * k;
    t2 = t2 + s.b3x6;
    t2 = t2 * k;
    t2 = t2 - s.b2x2;
    const V dm = f.t - A * ((f.a + (pk + pk)) * t1 + A * t2);
    out.dn = product_or_zero(f.z, select_negative(x, -dm, dm) - x * m, c);
  }
  return out;
}

// What depends on S, K, T and r alone: sqrt(T), g = T r, ln(S/K), e^-g.
template <typename V>
struct Setup {
  V root_T, g, L, D;
};
template <typename V>
[[gnu::always_inline]] inline Setup<V> setup_of(V S, V K, V T, V r) noexcept {
  const V g = T * r;
  const V L = log_of(S / K);
  return {sqrt_of(T), g, L, exp_of(-g)};
}

// What one pass at sigma shares among the price and its slopes: v, d1, d2,
// the pieces of N at both, n at both (and with Curvature n').
template <bool Curvature, typename V>
struct Pass {
  V root_T, v, D, d1, d2;
  TailParts<V> f1, f2;
  Slope<V> s1, s2;
};

template <bool Curvature, typename V>
[[gnu::always_inline]] inline Pass<Curvature, V> pass_at(const Setup<V>& e, V sigma,
                                                         const Constants<V>& c) noexcept {
  const SlopeConstants<V>& s = constants_in_memory(kSlopeConstants<V>);
  Pass<Curvature, V> p;
  p.root_T = e.root_T;
  p.v = e.root_T * sigma;
  p.D = e.D;
  p.d1 = d1_of(e.L, e.g, p.v, c);
  p.d2 = p.d1 - p.v;
  p.f1 = tail_parts(p.d1, exp_of(pdf_exponent(p.d1, c)), c);
  p.f2 = tail_parts(p.d2, exp_of(pdf_exponent(p.d2, c)), c);
  p.s1 = slope_of<Curvature>(p.d1, p.f1, c, s);
  p.s2 = slope_of<Curvature>(p.d2, p.f2, c, s);
  return p;
}

// W / v, the slope of the price in u = ln(S/K) + rT (zero in the textbook).
template <bool Curvature, typename V>
[[gnu::always_inline]] inline V slope_in_u(const Pass<Curvature, V>& p, V S, V DK,
                                           const Constants<V>& c) noexcept {
  return quotient_or_zero(S * p.s1.n - DK * p.s2.n, p.v, c);
}

// The slope of the price in v = sigma sqrt(T): S n(d1) - d1 W / v.
template <bool Curvature, typename V>
[[gnu::always_inline]] inline V slope_in_v(const Pass<Curvature, V>& p, V S, V Wv,
                                           const Constants<V>& c) noexcept {
  return S * p.s1.n - product_or_zero(Wv, p.d1, c);
}

// All five Greeks of a call (Put false) or a put, in one pass. Written once
// for double and for lanes.
template <bool Put, typename V>
[[gnu::always_inline]] inline Greeks<V> greeks_lanes(V S, V K, V T, V r, V sigma) noexcept {
  const Constants<V>& c = constants_in_memory(kLaneConstants<V>);
  const Pass<true, V> p = pass_at<true>(setup_of(S, K, T, r), sigma, c);
  const V DK = p.D * K;
  const V Sv = S * p.v;
  const V Wv = slope_in_u(p, S, DK, c);
  const V WS = Wv / S;
  const V G = S * p.s1.dn - DK * p.s2.dn;
  const V dv = slope_in_v(p, S, Wv, c);
  // N(d1) and N(d2) as bsc has them; the put's complements as bsp has them.
  V delta, R;
  if constexpr (Put) {
    delta = WS - cdfN_complement_from_parts(p.d1, p.f1, c);
    R = Wv - DK * cdfN_complement_from_parts(p.d2, p.f2, c);
  } else {
    delta = cdfN_from_parts(p.d1, p.f1, c) + WS;
    R = Wv + DK * cdfN_from_parts(p.d2, p.f2, c);
  }
  Greeks<V> out;
  out.delta = delta;
  out.gamma = quotient_or_zero((p.s1.n + p.s1.n) + quotient_or_zero(G, Sv, c), Sv, c) - WS / S;
  out.vega = p.root_T * dv;
  out.theta = -(r * R + quotient_or_zero((dv * sigma) * c.half, p.root_T, c));
  out.rho = T * R;
  return out;
}

// The five Greeks of one call or put.
inline Greeks<double> greeks(double S, double K, double T, double r, double sigma, bool put) noexcept {
  return put ? greeks_lanes<true>(S, K, T, r, sigma) : greeks_lanes<false>(S, K, T, r, sigma);
}

// The call's price, bit for bit bsc's, and its vega (d/d sigma), in one
// pass at sigma from the setup of S, K, T and r (with the pass's d1 and d2):
// the implied-volatility solver's steps.
template <typename V>
struct PriceAndVega {
  V price, vega, d1, d2;
};
template <typename V>
[[gnu::always_inline]] inline PriceAndVega<V> call_price_and_vega_at(const Setup<V>& e, V S, V K,
                                                                     V sigma) noexcept {
  const Constants<V>& c = constants_in_memory(kLaneConstants<V>);
  const Pass<false, V> p = pass_at<false>(e, sigma, c);
  const V price = call_price(cdfN_from_parts(p.d1, p.f1, c), S, cdfN_from_parts(p.d2, p.f2, c), p.D, K);
  const V Wv = slope_in_u(p, S, p.D * K, c);
  return {price, p.root_T * slope_in_v(p, S, Wv, c), p.d1, p.d2};
}
template <typename V>
[[gnu::always_inline]] inline PriceAndVega<V> call_price_and_vega(V S, V K, V T, V r, V sigma) noexcept {
  return call_price_and_vega_at(setup_of(S, K, T, r), S, K, sigma);
}

}  // namespace zq::kernel
