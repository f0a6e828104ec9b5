// SPDX-License-Identifier: MIT
// The shared table of test vectors (vectors.inc, the step model's results
// with exp and log correctly rounded: tools/gen_vectors.py), which every
// build with the library's own exp and log returns bit for bit, and the
// bounds a result may differ by in a build with glibc's exp and log.
//
// A differing result is bounded in units in the last place (ulp) of the
// largest term it is made from, not of the result itself:
//   pdfN         2 ulp of the result (one rounding of exp, one of the product);
//   cdfN_simple  2 ulp of 1.0: the result is q or 1 - q with q = 1 - z*t, so
//                one ulp of q is millions of ulps of a tiny lower tail;
//   bsc          16 ulp of max(|S|, |K e^(-rT)|): the price is the difference
//                of those two terms, and a one-ulp change of log(S/K) moves
//                d1 by ulp(log(S/K)) / (sigma sqrt(T));
//   bsc_testsum  (n + 1) times the bound of one price, plus n + 1 ulp of the
//                total for the additions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "../test_support.h"

namespace zqvec {

using zqtest::from_bits;
using zqtest::same;

enum Fn { kPdf, kCdf, kBsc, kSum };

struct Vector {
  Fn fn;
  std::uint64_t args[5];
  std::int32_t n;
  std::uint64_t result;
};

inline const Vector kVectors[] = {
#include "vectors.inc"
};
inline constexpr std::size_t kCount = sizeof kVectors / sizeof kVectors[0];

inline double ulp(double x) {
  x = std::fabs(x);
  if (!std::isfinite(x)) return 0.0;
  return std::nextafter(x, std::numeric_limits<double>::infinity()) - x;
}

inline double bound(const Vector& v) {
  const double expected = from_bits(v.result);
  const double S = from_bits(v.args[0]), K = from_bits(v.args[1]);
  const double T = from_bits(v.args[2]), r = from_bits(v.args[3]);
  const double price_term = std::fmax(std::fabs(S), std::fabs(K * std::exp(-r * T)));
  switch (v.fn) {
    case kPdf: return 2 * ulp(expected);
    case kCdf: return 2 * ulp(1.0);
    case kBsc: return 16 * ulp(price_term);
    case kSum: return (v.n + 1) * (16 * ulp(price_term) + ulp(expected));
  }
  return 0.0;
}

enum class Verdict { kSame, kWithinBound, kOutOfBound };

inline Verdict judge(const Vector& v, double got) {
  const double expected = from_bits(v.result);
  if (same(got, expected)) return Verdict::kSame;
  if (!std::isfinite(got) || !std::isfinite(expected)) return Verdict::kOutOfBound;
  return std::fabs(got - expected) <= bound(v) ? Verdict::kWithinBound : Verdict::kOutOfBound;
}

}  // namespace zqvec
