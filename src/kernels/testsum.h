// Repeated pricing: n + 1 complete calls of bsc, summed in pass order.
#pragma once

#include <cstdint>

#include "opaque.h"
#include "price.h"

namespace zq::kernel {

inline double bsc_testsum(double S, double K, double T, double r, double sigma,
                          std::int32_t n) noexcept {
  double total = 0.0;
  if (n < 0) {
    return total;
  }
  // The pass index runs 0..n inclusive and the loop leaves at i == n, before
  // any increment, so n == INT32_MAX ends after exactly n + 1 passes.
  for (std::int32_t i = 0;; ++i) {
    // The integer quotient i / n: 0 before the last pass, 1 on it. Written as
    // a comparison because 0 / 0 traps; n == 0 thus has one pass, the last.
    const std::int32_t q = (i == n) ? 1 : 0;
    double s = S, k = K, t = T, rate = r, vol = sigma;
    opaque(s);
    opaque(k);
    opaque(t);
    opaque(rate);
    opaque(vol);
    const double price = bsc(s, static_cast<double>(q) + k, t, rate, vol);
    total = price + total;
    if (i == n) {
      break;
    }
  }
  return total;
}

}  // namespace zq::kernel
