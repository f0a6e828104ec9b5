// SPDX-License-Identifier: MIT
// bsc: reference prices and the edges of the domain.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "test_support.h"
#include "zelquant.h"

namespace {

using zqtest::hex;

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

// Every case of the domain-edge table (tests/reference/edges.txt), in its
// rounding mode, bit for bit.
TEST(Price, EdgesOfTheDomain) {
  for (const zqtest::Edge& e : zqtest::edges()) {
    ASSERT_EQ(std::fesetround(e.mode), 0);
    const double got = bsc(e.S, e.K, e.T, e.r, e.sigma);
    std::fesetround(FE_TONEAREST);
    EXPECT_TRUE(zqtest::same(got, e.expected))
        << e.what << ", " << e.mode_name << ": got " << hex(got) << ", expected "
        << hex(e.expected);
  }
}

}  // namespace
