// Repeated pricing: n + 1 complete calls of bsc, summed in pass order.
#pragma once

#include <cstdint>

#include "libm.h"
#include "normal.h"
#include "opaque.h"
#include "pair.h"
#include "price.h"

namespace zq::kernel {

#ifndef ZQ_TESTSUM_PAIRS
#define ZQ_TESTSUM_PAIRS 2
#endif

// Passes priced side by side: the latency of one pricing (a chain of
// division, log, division, exp, division and polynomial, well over a hundred
// cycles) is several times its throughput cost, so one pass at a time leaves
// the processor waiting. Each pass still makes its own complete pricing.
inline constexpr int kPairsPerGroup = ZQ_TESTSUM_PAIRS;
inline constexpr int kPassesPerGroup = 2 * kPairsPerGroup;

namespace detail {

// The arguments of one pass, each passed through opaque() so that nothing of
// one pass is known to the compiler from another.
struct PassArgs {
  double S, K, T, r, sigma;
};

inline PassArgs pass_args(double S, double K, double T, double r, double sigma) noexcept {
  opaque(S);
  opaque(K);
  opaque(T);
  opaque(r);
  opaque(sigma);
  return PassArgs{S, K, T, r, sigma};
}

#if defined(__GNUC__) && !defined(__clang__)
#define ZQ_UNROLL _Pragma("GCC unroll 8")
#elif defined(__clang__)
#define ZQ_UNROLL _Pragma("unroll")
#else
#define ZQ_UNROLL
#endif

// kPassesPerGroup passes that are not the last one (their quotient q is 0),
// lane j of pair p being the group's pass 2p + j; adds their prices into
// total in pass order. Every pass is bsc's operations on its own arguments,
// with the calls of all passes grouped by stage: the logs, then the discount
// factors, then the densities. Always inlined: on 32-bit x86 a double
// returned from a call travels through the x87 stack.
[[gnu::always_inline]] inline double price_group(double S, double K, double T, double r, double sigma,
                          double total) noexcept {
  constexpr int G = kPairsPerGroup;
  static constexpr Pair kQuotient = splat(0.0), kPairHalf = splat(kHalf);
  Pair s[G], k[G], v[G], g[G], L[G], D[G], d1[G], d2[G], e1[G], e2[G];
  ZQ_UNROLL for (int p = 0; p < G; ++p) {
    const PassArgs a = pass_args(S, K, T, r, sigma);
    const PassArgs b = pass_args(S, K, T, r, sigma);
    s[p] = make_pair(a.S, b.S);
    k[p] = kQuotient + make_pair(a.K, b.K);
    const Pair t = make_pair(a.T, b.T);
    v[p] = sqrt_lanes(t) * make_pair(a.sigma, b.sigma);
    g[p] = t * make_pair(a.r, b.r);
  }
  ZQ_UNROLL for (int p = 0; p < G; ++p) {
    const Pair q = s[p] / k[p];
    L[p] = make_pair(math::log(lo(q)), math::log(hi(q)));
  }
  ZQ_UNROLL for (int p = 0; p < G; ++p) {
    D[p] = exp_lanes(-g[p]);
  }
  ZQ_UNROLL for (int p = 0; p < G; ++p) {
    d1[p] = (L[p] + g[p]) / v[p] + v[p] * kPairHalf;
    d2[p] = d1[p] - v[p];
  }
  ZQ_UNROLL for (int p = 0; p < G; ++p) {
    e1[p] = exp_lanes(pdf_exponent(d1[p]));
    e2[p] = exp_lanes(pdf_exponent(d2[p]));
  }
  ZQ_UNROLL for (int p = 0; p < G; ++p) {
    const Pair A = cdfN_from_exp(d1[p], e1[p]) * s[p];
    const Pair price = A - (cdfN_from_exp(d2[p], e2[p]) * D[p]) * k[p];
    total = lo(price) + total;
    total = hi(price) + total;
  }
  return total;
}

#undef ZQ_UNROLL

// One pass with quotient q.
[[gnu::always_inline]] inline double price_pass(double S, double K, double T, double r, double sigma, std::int32_t q,
                         double total) noexcept {
  const PassArgs a = pass_args(S, K, T, r, sigma);
  const double price = bsc(a.S, static_cast<double>(q) + a.K, a.T, a.r, a.sigma);
  return price + total;
}

}  // namespace detail

inline double bsc_testsum(double S, double K, double T, double r, double sigma,
                          std::int32_t n) noexcept {
  double total = 0.0;
  if (n < 0) {
    return total;
  }
  // Passes 0..n inclusive. The quotient i / n is 0 on passes 0..n-1 and 1 on
  // pass n (which is also the only pass when n == 0: 0 / 0 would trap, so it
  // is never computed). The first n passes go in whole groups and then one
  // by one; the count is 64-bit so that n == INT32_MAX is no special case.
  const std::int64_t before_last = n;
  std::int64_t i = 0;
  for (; before_last - i >= kPassesPerGroup; i += kPassesPerGroup) {
    total = detail::price_group(S, K, T, r, sigma, total);
  }
  for (; i < before_last; ++i) {
    total = detail::price_pass(S, K, T, r, sigma, 0, total);
  }
  return detail::price_pass(S, K, T, r, sigma, 1, total);
}

}  // namespace zq::kernel
