// SPDX-License-Identifier: MIT
// pdfN and cdfN_simple: reference values, exact values, symmetries, accuracy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "test_support.h"
#include "zelquant.h"

namespace {

using zqtest::bits;
using zqtest::hex;

// One exact-value case: the function's name, its argument and the expected result as a bit
// pattern, so +0 and -0 count as different and an expected 0 means +0.
struct Exact {
  const char* fn;
  double x;
  std::uint64_t expected;
};

TEST(Normal, ExactValues) {
  const Exact cases[] = {
      {"pdfN", 0.0, 0x3FD9884533D43651},   // the density factor itself
      {"pdfN", -0.0, 0x3FD9884533D43651},
      {"pdfN", 40.0, 0},                   // exp underflows to +0
      {"pdfN", std::numeric_limits<double>::infinity(), 0},
      {"cdfN_simple", 9.0, bits(1.0)},
      {"cdfN_simple", -9.0, bits(0.0)},
      {"cdfN_simple", 1e300, bits(1.0)},
      {"cdfN_simple", -1e300, bits(0.0)},
      {"cdfN_simple", std::numeric_limits<double>::infinity(), bits(1.0)},
      {"cdfN_simple", -std::numeric_limits<double>::infinity(), bits(0.0)},
  };
  for (const Exact& c : cases) {
    // Any name other than "pdfN" goes to cdfN_simple.
    const double got = std::string(c.fn) == "pdfN" ? pdfN(c.x) : cdfN_simple(c.x);
    EXPECT_EQ(bits(got), c.expected) << c.fn << "(" << c.x << ") = " << hex(got);
  }
}

TEST(Normal, NegativeZeroTakesTheUpperBranch) {
  // -0.0 compares equal to 0.0, so it takes the same branch and gives the same bits as +0.
  EXPECT_EQ(bits(cdfN_simple(-0.0)), bits(cdfN_simple(0.0)));
  EXPECT_NE(cdfN_simple(0.0), 0.5);  // the approximation is not exact at 0
}

TEST(Normal, NanPassesThrough) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(pdfN(nan)));
  EXPECT_TRUE(std::isnan(cdfN_simple(nan)));
  EXPECT_TRUE(std::isnan(cdfN_simple(-nan)));
}

// Arguments spread over every scale: tiny, subnormal, around 1, the
// saturation point and beyond.
std::vector<double> sweep() {
  std::vector<double> xs = {std::numeric_limits<double>::denorm_min(), 1e-310,
                            std::numeric_limits<double>::min(), 1e-300, 1e-20,
                            1e-8,  0.1, 0.5, 1.0, 1.96, 2.0, 3.0, 5.0, 8.0,
                            8.29, 8.3, 10.0, 38.0, 39.0, 1e10, 1e200};
  // Adds a dense grid from 1e-3 up to just below 12, about 970 points, 0.01234567 apart.
  for (double x = 1e-3; x < 12.0; x += 0.01234567) xs.push_back(x);
  return xs;
}

TEST(Normal, DensityIsEvenBitForBit) {
  for (double x : sweep()) {
    EXPECT_EQ(bits(pdfN(-x)), bits(pdfN(x))) << "x = " << hex(x);
  }
}

TEST(Normal, LowerTailIsOneMinusUpperBitForBit) {
  for (double x : sweep()) {
    const double upper = cdfN_simple(x);
    const double expected = 1.0 - upper;
    // The lower tail must be exactly the double subtraction 1.0 - cdfN_simple(x), bit for bit, not
    // just close to it.
    EXPECT_EQ(bits(cdfN_simple(-x)), bits(expected)) << "x = " << hex(x);
  }
}

TEST(Normal, DistributionStaysInUnitInterval) {
  for (double x : sweep()) {
    // Checks each argument and its negation, so both tails are covered.
    for (double s : {x, -x}) {
      const double p = cdfN_simple(s);
      EXPECT_GE(p, 0.0) << hex(s);
      EXPECT_LE(p, 1.0) << hex(s);
    }
  }
}

// The polynomial's documented bound, against the exact distribution from
// the C library's erfc in extended precision.
TEST(Normal, ErrorBelowAbramowitzStegunBound) {
  long double worst = 0;
  double worst_x = 0;
  // x runs from -9 to 9 in steps of 1e-4, which is 180001 points, both tails included.
  for (int i = -90000; i <= 90000; ++i) {
    const double x = i * 1e-4;
    // The exact value is Phi(x) = erfc(-x/sqrt(2))/2, computed in long double.
    const long double exact = 0.5L * std::erfc(-static_cast<long double>(x) /
                                               std::sqrt(2.0L));
    const long double err = std::fabs(static_cast<long double>(cdfN_simple(x)) - exact);
    if (err > worst) {
      worst = err;
      worst_x = x;
    }
  }
  EXPECT_LT(worst, 7.5e-8L) << "at x = " << worst_x;
  // At 1.96 the error is close to the bound: about 7e-8.
  const long double at196 = 0.5L * std::erfc(-1.96L / std::sqrt(2.0L));
  // The signed error must be near +7e-8, so at 1.96 the approximation lies above the exact value.
  EXPECT_NEAR(static_cast<double>(cdfN_simple(1.96) - at196), 7e-8, 1e-8);
}

TEST(Normal, SaturatesToExactlyOneFromAbout8294) {
  EXPECT_LT(cdfN_simple(8.29), 1.0);
  EXPECT_GT(cdfN_simple(-8.29), 0.0);
  // From 8.295 to 50 in steps of 0.005, every upper value must be exactly 1 and every lower value
  // +0; ASSERT stops at the first failure.
  for (double x = 8.295; x < 50.0; x += 0.005) {
    ASSERT_EQ(cdfN_simple(x), 1.0) << hex(x);
    ASSERT_EQ(bits(cdfN_simple(-x)), bits(0.0)) << hex(x);
  }
}

}  // namespace
