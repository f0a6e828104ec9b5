// SPDX-License-Identifier: MIT
// Arguments at the edges of bsc_testsum's domain (zeros of both signs, a
// strike that becomes 0 on the last pass, infinities, NaNs), shared by the
// tests that check its passes against bsc.
#pragma once

#include <limits>

namespace zqtest {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TestsumArgs {
  const char* what;
  double S, K, T, r, sigma;
};

inline const TestsumArgs kTestsumEdges[] = {
    {"ordinary", 100, 110, 1, 0.05, 0.2},
    {"K = +0", 100, 0.0, 1, 0.05, 0.2},
    {"K = -0", 100, -0.0, 1, 0.05, 0.2},
    {"K = -1: the last strike is 0", 100, -1.0, 1, 0.05, 0.2},
    {"S = +0", 0.0, 100, 1, 0.05, 0.2},
    {"S = -0", -0.0, 100, 1, 0.05, 0.2},
    {"S = -0, K = -0", -0.0, -0.0, 1, 0.05, 0.2},
    {"S = 0, K = -1, T = 0", 0.0, -1.0, 0.0, 0.05, 0.2},
    {"T = 0 in the money", 110, 100, 0.0, 0.05, 0.2},
    {"T = 0 at the money", 100, 100, 0.0, 0.05, 0.2},
    {"T = -0", 110, 100, -0.0, 0.05, 0.2},
    {"T < 0", 100, 100, -1.0, 0.05, 0.2},
    {"sigma = 0", 110, 100, 1, 0.05, 0.0},
    {"sigma = -0", 110, 100, 1, 0.05, -0.0},
    {"NaN S", kNaN, 100, 1, 0.05, 0.2},
    {"NaN K", 100, kNaN, 1, 0.05, 0.2},
    {"NaN T", 100, 100, kNaN, 0.05, 0.2},
    {"NaN sigma", 100, 100, 1, 0.05, kNaN},
    {"S = +inf", kInf, 100, 1, 0.05, 0.2},
    {"S = -inf", -kInf, 100, 1, 0.05, 0.2},
    {"K = +inf", 100, kInf, 1, 0.05, 0.2},
    {"K = -inf", 100, -kInf, 1, 0.05, 0.2},
    {"T = +inf", 100, 100, kInf, 0.05, 0.2},
    {"sigma = +inf", 100, 100, 1, 0.05, kInf},
};

}  // namespace zqtest
