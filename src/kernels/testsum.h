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

// The arguments of pass `pass` (0..last), each passed through opaque() so
// that no value of one pass is known to the compiler from another, and the
// strike raised by the integer quotient pass / last (1 on the last pass only).
struct PassArgs {
  double S, K, T, r, sigma;
};

inline PassArgs pass_args(double S, double K, double T, double r, double sigma,
                          std::int64_t pass, std::int64_t last) noexcept {
  PassArgs a{S, K, T, r, sigma};
  opaque(a.S);
  opaque(a.K);
  opaque(a.T);
  opaque(a.r);
  opaque(a.sigma);
  const std::int32_t q = (pass == last) ? 1 : 0;
  a.K = static_cast<double>(q) + a.K;
  return a;
}

// Passes first .. first + kPassesPerGroup - 1, lane j of pair p being pass
// first + 2p + j; adds their prices into total in pass order. Every pass is
// bsc's operations on its own arguments, with the calls of all passes
// grouped by stage: the logs, then the discount factors, then the densities.
inline double price_group(double S, double K, double T, double r, double sigma,
                          std::int64_t first, std::int64_t last, double total) noexcept {
  constexpr int G = kPairsPerGroup;
  Pair s[G], k[G], v[G], g[G];
  for (int p = 0; p < G; ++p) {
    const PassArgs a = pass_args(S, K, T, r, sigma, first + 2 * p, last);
    const PassArgs b = pass_args(S, K, T, r, sigma, first + 2 * p + 1, last);
    s[p] = make_pair(a.S, b.S);
    k[p] = make_pair(a.K, b.K);
    v[p] = make_pair(math::sqrt(a.T), math::sqrt(b.T)) * make_pair(a.sigma, b.sigma);
    g[p] = make_pair(a.T, b.T) * make_pair(a.r, b.r);
  }
  Pair L[G], D[G];
  for (int p = 0; p < G; ++p) {
    const Pair q = s[p] / k[p];
    L[p] = make_pair(math::log(lo(q)), math::log(hi(q)));
  }
  for (int p = 0; p < G; ++p) {
    D[p] = exp_lanes(-g[p]);
  }
  Pair d1[G], d2[G], e1[G], e2[G];
  for (int p = 0; p < G; ++p) {
    d1[p] = (L[p] + g[p]) / v[p] + v[p] * kHalf;
    d2[p] = d1[p] - v[p];
  }
  for (int p = 0; p < G; ++p) {
    e1[p] = exp_lanes(pdf_exponent(d1[p]));
    e2[p] = exp_lanes(pdf_exponent(d2[p]));
  }
  for (int p = 0; p < G; ++p) {
    const Pair A = cdfN_from_exp(d1[p], e1[p]) * s[p];
    const Pair price = A - (cdfN_from_exp(d2[p], e2[p]) * D[p]) * k[p];
    total = lo(price) + total;
    total = hi(price) + total;
  }
  return total;
}

}  // namespace detail

inline double bsc_testsum(double S, double K, double T, double r, double sigma,
                          std::int32_t n) noexcept {
  double total = 0.0;
  if (n < 0) {
    return total;
  }
  // Passes 0..n inclusive; the index is 64-bit so that n == INT32_MAX makes
  // exactly n + 1 passes without overflow. Whole groups first, then the
  // remaining passes one by one; the last pass (strike K + 1) falls in
  // whichever comes last.
  const std::int64_t last = n;
  std::int64_t i = 0;
  for (; last - i >= kPassesPerGroup - 1; i += kPassesPerGroup) {
    total = detail::price_group(S, K, T, r, sigma, i, last, total);
  }
  for (; i <= last; ++i) {
    const detail::PassArgs a = detail::pass_args(S, K, T, r, sigma, i, last);
    const double price = bsc(a.S, a.K, a.T, a.r, a.sigma);
    total = price + total;
  }
  return total;
}

}  // namespace zq::kernel
