// SPDX-License-Identifier: MIT
// bsc_testsum: the pass rules and the running sum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "test_support.h"
#include "zelquant.h"

namespace {

using zqtest::bits;
using zqtest::hex;

constexpr double S = 100, K = 100, T = 1, R = 0.05, V = 0.2;

// n prices at K, then one at K + 1, added in pass order into a total that
// starts at 0.0.
double summed_by_hand(std::int32_t n) {
  double total = 0.0;
  for (std::int64_t i = 0; i < n; ++i) total = bsc(S, K, T, R, V) + total;
  return bsc(S, K + 1.0, T, R, V) + total;
}

TEST(TestSum, EqualsTheRunningSumOfPricesBitForBit) {
  for (std::int32_t n : {1, 2, 3, 4, 7, 8, 9, 10, 15, 16, 17, 100, 1000, 12345}) {
    EXPECT_EQ(bits(bsc_testsum(S, K, T, R, V, n)), bits(summed_by_hand(n))) << "n = " << n;
  }
}

TEST(TestSum, NegativeCountPricesNothing) {
  for (std::int32_t n : {-1, -2, -1000, std::numeric_limits<std::int32_t>::min()}) {
    const double got = bsc_testsum(S, K, T, R, V, n);
    EXPECT_EQ(bits(got), bits(0.0)) << "n = " << n << " gave " << hex(got);
    // Even arguments that would give NaN are never priced.
    EXPECT_EQ(bits(bsc_testsum(S, K, -1.0, R, V, n)), bits(0.0));
  }
}

TEST(TestSum, ZeroCountIsOneLastPassAtKPlusOne) {
  EXPECT_EQ(bits(bsc_testsum(S, K, T, R, V, 0)), bits(bsc(S, K + 1.0, T, R, V)));
  EXPECT_EQ(bits(bsc_testsum(S, K, T, R, V, 0)), bits(summed_by_hand(0)));
}

TEST(TestSum, NanFromAnyPassPoisonsTheTotal) {
  EXPECT_TRUE(std::isnan(bsc_testsum(S, K, -1.0, R, V, 5)));
  EXPECT_TRUE(std::isnan(bsc_testsum(std::nan(""), K, T, R, V, 1)));
  // Only the last pass is at K + 1: a strike of -1 makes it 0/0 at T = 0.
  EXPECT_TRUE(std::isnan(bsc_testsum(0.0, -1.0, 0.0, R, V, 3)));
}

// The largest count ends after exactly 2^31 passes. Compared with the same
// number of additions made here, which differ from the sum of 2^31 - 1 or
// 2^31 + 1 passes (the total is far from stagnating).
TEST(TestSum, LargestCountEndsAfterExactlyNPlusOnePasses) {
#if !defined(ZELQUANT_LONG_TESTS)
  GTEST_SKIP() << "2^31 pricings: run in the release build only";
#else
  constexpr std::int32_t n = std::numeric_limits<std::int32_t>::max();
  const double p = bsc(S, K, T, R, V);
  const double last = bsc(S, K + 1.0, T, R, V);
  volatile double p_opaque = p;  // keeps the additions below from being folded
  double total = 0.0;
  const double pv = p_opaque;
  for (std::int64_t i = 0; i < n; ++i) total = pv + total;
  const double expected = last + total;
  EXPECT_NE(bits(expected), bits(last + (total - pv)));
  EXPECT_EQ(bits(bsc_testsum(S, K, T, R, V, n)), bits(expected));
#endif
}

}  // namespace
