// SPDX-License-Identifier: MIT
#include "peers.h"

#include <cmath>

#if defined(ZQ_BENCH_HAVE_QUANTLIB)
#include <ql/option.hpp>
#include <ql/pricingengines/blackformula.hpp>
#endif

namespace zqbench {

// d1 divides ln(S/K) + (r + sigma^2 / 2) T by sigma sqrt(T); kRoot1_2 is 1/sqrt 2, so n1 and n2
// are N(d1) and N(d2) through erfc.
double textbook_erfc(double S, double K, double T, double r, double sigma) {
  constexpr double kRoot1_2 = 0.70710678118654752440;
  const double sd = sigma * std::sqrt(T);
  const double d1 = (std::log(S / K) + (r + 0.5 * sigma * sigma) * T) / sd;
  const double d2 = d1 - sd;
  const double n1 = 0.5 * std::erfc(-d1 * kRoot1_2);
  const double n2 = 0.5 * std::erfc(-d2 * kRoot1_2);
  return S * n1 - K * std::exp(-r * T) * n2;
}

#if defined(ZQ_BENCH_HAVE_QUANTLIB)
// For S = 100, r = 0.05 and T = 1, the discount is about 0.9512 and the forward S / discount is
// about 105.13.
double quantlib_black(double S, double K, double T, double r, double sigma) {
  const double discount = std::exp(-r * T);
  return QuantLib::blackFormula(QuantLib::Option::Call, K, S / discount,
                                sigma * std::sqrt(T), discount);
}
#endif

}  // namespace zqbench
