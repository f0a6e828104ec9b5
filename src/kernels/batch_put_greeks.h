// SPDX-License-Identifier: MIT
// bsp and the five Greeks of calls and puts over arrays of any length: the
// Python package's ufuncs bsp and greeks, in the array kernels' shape
// (batch.h), so that they run on the widest lane form the processor has,
// with batch.h's groups and its last elements (a smaller group whose missing
// elements repeat the last one's arguments, the scalar function for one
// alone). Every lane makes the scalar function's operations on its own
// operands: each result is bit for bit bsp's, or greeks' with the same put.
//
// A group is its vectors one after another, each a whole pricing: the
// pricings of one group are independent, and the processor overlaps the
// long chain of one vector with the next one's.
#pragma once

#include <cstddef>

#include "kernels/batch.h"
#include "kernels/greeks.h"
#include "kernels/put.h"
#include "simd/pair.h"
#include "simd/wide.h"

namespace zq::kernel {

namespace array_detail {

struct NoWork {};

// The scalar or lane function of the five pricing arguments, over a group
// of P elements: Fn::of(S, K, T, r, sigma, results) stores Fn::kOut values.
template <class Fn>
struct PricingOfFive {
  static constexpr int kIn = 5;
  static constexpr int kOut = Fn::kOut;
  [[gnu::always_inline]] static void one(const double* const* in, double* const* out) noexcept {
    double r[static_cast<std::size_t>(kOut)];
    Fn::of(in[0][0], in[1][0], in[2][0], in[3][0], in[4][0], r);
    for (int k = 0; k < kOut; ++k) out[k][0] = r[k];
  }
  template <int P>
  using Work = NoWork;
  template <typename V, int P>
  [[gnu::always_inline]] static void group(const double* const* in, double* const* out,
                                           Work<P>&) noexcept {
    constexpr int N = kLanes<V>;
    for (int j = 0; j < P; j += N) {
      V r[static_cast<std::size_t>(kOut)];
      Fn::of(load_lanes<V>(in[0] + j), load_lanes<V>(in[1] + j), load_lanes<V>(in[2] + j),
             load_lanes<V>(in[3] + j), load_lanes<V>(in[4] + j), r);
      for (int k = 0; k < kOut; ++k) store_lanes(out[k] + j, r[k]);
    }
  }
};

struct PutPrice {
  static constexpr int kOut = 1;
  template <typename V>
  [[gnu::always_inline]] static void of(V S, V K, V T, V r, V sigma, V* out) noexcept {
    out[0] = bsp_lanes(S, K, T, r, sigma);
  }
};

// delta, gamma, vega, theta, rho, in that order.
template <bool Put>
struct AllGreeks {
  static constexpr int kOut = 5;
  template <typename V>
  [[gnu::always_inline]] static void of(V S, V K, V T, V r, V sigma, V* out) noexcept {
    const Greeks<V> g = greeks_lanes<Put>(S, K, T, r, sigma);
    out[0] = g.delta, out[1] = g.gamma, out[2] = g.vega, out[3] = g.theta, out[4] = g.rho;
  }
};

}  // namespace array_detail

using BspArray = array_detail::PricingOfFive<array_detail::PutPrice>;
template <bool Put>
using GreeksArray = array_detail::PricingOfFive<array_detail::AllGreeks<Put>>;

// out[i] = bsp(S[i], K[i], T[i], r[i], sigma[i]) for i < n.
inline void bsp_array(const double* S, const double* K, const double* T, const double* r,
                      const double* sigma, double* out, std::size_t n) noexcept {
  const double* in[] = {S, K, T, r, sigma};
  array_detail::run_widest<BspArray>(in, out, n);
}

// The Greeks of n calls (put false) or puts: out[0..4] receive delta,
// gamma, vega, theta and rho, element i greeks(S[i], ..., sigma[i], put).
inline void greeks_array(const double* S, const double* K, const double* T, const double* r,
                         const double* sigma, bool put, double* const* out, std::size_t n) noexcept {
  const double* in[] = {S, K, T, r, sigma};
  if (put) {
    array_detail::run_widest<GreeksArray<true>>(in, out, n);
  } else {
    array_detail::run_widest<GreeksArray<false>>(in, out, n);
  }
}

}  // namespace zq::kernel
