// SPDX-License-Identifier: MIT
// Standard normal density and distribution.
//
// Every step is one double operation in the order written; the kernels are
// built with -ffp-contract=off so that no multiply and add are fused.
#pragma once

#include "libm/libm.h"
#include "simd/pair.h"
#include "simd/wide.h"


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

// The constants of the formulas below, for one argument (double) or two side
// by side (Pair).
template <typename V>
struct Constants {
  V minus_half, inv_sqrt_2pi, p, one, b1, b2, b3, b4, b5, half, zero;
};

inline constexpr Constants<double> kConstants = {
    kMinusHalf, kInvSqrt2Pi, kP, 1.0, kB1, kB2, kB3, kB4, kB5, 0.5, 0.0};

// As pairs (or wider lane types) in memory, so that each is one operand of a
// packed instruction rather than a scalar load and a shuffle.
template <typename V>
inline constexpr Constants<V> kLaneConstants = {
    splat_lanes<V>(kMinusHalf), splat_lanes<V>(kInvSqrt2Pi), splat_lanes<V>(kP),
    splat_lanes<V>(1.0),        splat_lanes<V>(kB1),         splat_lanes<V>(kB2),
    splat_lanes<V>(kB3),        splat_lanes<V>(kB4),         splat_lanes<V>(kB5),
    splat_lanes<V>(0.5),        splat_lanes<V>(0.0)};
using PairConstants = Constants<Pair>;
inline constexpr const PairConstants& kPairConstants = kLaneConstants<Pair>;

// The formulas, written once for double and for Pair (every lane of a pair
// follows the steps of a double exactly). They come in stages so that a
// caller can place the exp calls where their latency overlaps other work:
// pdf_exponent gives the argument of exp, cdfN_from_exp finishes N(x) from
// the value of exp.
template <typename V>
[[gnu::always_inline]] inline V pdf_exponent(V x, const Constants<V>& c) noexcept {
  return (x * x) * c.minus_half;
}

// The pieces of N(x) that the puts (put.h) and the slopes (greeks.h) share
// with it: the density z, a = |x|, k = 1 / (p a + 1) and the polynomial t(k);
// N(x) is 1 - z t from zero up.
template <typename V>
struct TailParts {
  V z, a, k, t;
};

template <typename V>
[[gnu::always_inline]] inline TailParts<V> tail_parts(V x, V e, const Constants<V>& c) noexcept {
  const V z = e * c.inv_sqrt_2pi;
  const V a = abs(x);
  const V k = c.one / (a * c.p + c.one);
  V t = k * c.b5;
  t = t - c.b4;
  t = t * k;
  t = t + c.b3;
  t = t * k;
  t = t - c.b2;
  t = t * k;
  t = t + c.b1;
  t = t * k;
  return {z, a, k, t};
}

template <typename V>
[[gnu::always_inline]] inline V cdfN_from_parts(V x, const TailParts<V>& f, const Constants<V>& c) noexcept {
  const V q = c.one - f.z * f.t;
  // A numeric test: -0.0 takes the upper branch.
  return select_negative(x, c.one - q, q);
}

template <typename V>
[[gnu::always_inline]] inline V cdfN_from_exp(V x, V e, const Constants<V>& c) noexcept {
  return cdfN_from_parts(x, tail_parts(x, e, c), c);
}

[[gnu::always_inline]] inline double pdfN(double x) noexcept {
  return math::exp(pdf_exponent(x, kConstants)) * kInvSqrt2Pi;
}

[[gnu::always_inline]] inline double cdfN_simple(double x) noexcept {
  return cdfN_from_exp(x, math::exp(pdf_exponent(x, kConstants)), kConstants);
}

}  // namespace zq::kernel

