// SPDX-License-Identifier: MIT
// Other ways to price the same call, for comparison.
#pragma once

namespace zqbench {

// The textbook closed form with the exact normal distribution,
// N(x) = erfc(-x/sqrt 2)/2.
double textbook_erfc(double S, double K, double T, double r, double sigma);

#if defined(ZQ_BENCH_HAVE_QUANTLIB)
// QuantLib's blackFormula on the forward S e^(rT), standard deviation
// sigma sqrt(T) and discount factor e^(-rT).
double quantlib_black(double S, double K, double T, double r, double sigma);
#endif

}  // namespace zqbench
