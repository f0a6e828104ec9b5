// SPDX-License-Identifier: MIT
// bsc: reference prices and what the arithmetic yields outside the domain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.h"
#include "zelquant.h"

namespace {

using zqtest::bits;
using zqtest::hex;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Args {
  double S, K, T, r, sigma;
};

// Every case of the reference table (tests/reference/prices.txt).
TEST(Reference, EveryValueOfTheTable) {
  ASSERT_FALSE(zqtest::references().empty());
  for (const zqtest::Reference& r : zqtest::references()) {
    const double got = r.evaluate(pdfN, cdfN_simple, bsc, bsc_testsum);
    EXPECT_TRUE(r.met_by(got)) << r.call() << ": got " << hex(got);
  }
}

// The closed form with the exact distribution lies within the polynomial's
// error of the price: |dPrice| <= (S + K e^{-rT}) * 7.5e-8.
TEST(Price, CloseToTheClosedFormWithExactDistribution) {
  const Args a{100, 100, 1, 0.05, 0.2};
  EXPECT_NEAR(bsc(a.S, a.K, a.T, a.r, a.sigma), 10.4505835722, 200 * 7.5e-8);
  EXPECT_GT(std::fabs(bsc(a.S, a.K, a.T, a.r, a.sigma) - 10.4505835722), 1e-6);
}

struct ExactCase {
  const char* what;
  Args a;
  double expected;  // compared bit for bit; NaN matches any NaN
};

// What the formula gives where it leaves the domain. Nothing is checked: the
// values are those of IEEE arithmetic through the fixed steps.
TEST(Price, OutsideTheDomain) {
  const ExactCase cases[] = {
      {"far out of the money: N(d1) = N(d2) = 0", {10, 100, 1, 0.05, 0.2}, 0.0},
      {"negative T", {100, 100, -1, 0.05, 0.2}, kNaN},
      {"S and K of opposite signs", {100, -100, 1, 0.05, 0.2}, kNaN},
      {"NaN spot", {kNaN, 100, 1, 0.05, 0.2}, kNaN},
      {"NaN strike", {100, kNaN, 1, 0.05, 0.2}, kNaN},
      {"NaN time", {100, 100, kNaN, 0.05, 0.2}, kNaN},
      {"NaN rate", {100, 100, 1, kNaN, 0.2}, kNaN},
      {"NaN volatility", {100, 100, 1, 0.05, kNaN}, kNaN},
      {"T = 0 at the money: 0 / 0", {100, 100, 0, 0.05, 0.2}, kNaN},
      {"T = 0 in the money: intrinsic value", {110, 100, 0, 0.05, 0.2}, 10.0},
      {"T = 0 out of the money", {90, 100, 0, 0.05, 0.2}, 0.0},
      {"sigma = 0 in the money: discounted intrinsic",
       {110, 100, 1, 0.0, 0.0}, 10.0},
      {"S = 0: log pole, worthless", {0, 100, 1, 0.05, 0.2}, 0.0},
      {"K = 0: worth the spot", {100, 0, 1, 0.05, 0.2}, 100.0},
      {"infinite spot", {kInf, 100, 1, 0.05, 0.2}, kInf},
      {"infinite strike", {100, kInf, 1, 0.05, 0.2}, kNaN},
      {"infinite volatility", {100, 100, 1, 0.05, kInf}, kNaN},
  };
  for (const ExactCase& c : cases) {
    const Args& a = c.a;
    const double got = bsc(a.S, a.K, a.T, a.r, a.sigma);
    EXPECT_TRUE(zqtest::same(got, c.expected))
        << c.what << ": got " << hex(got) << ", expected " << hex(c.expected);
  }
}

}  // namespace
