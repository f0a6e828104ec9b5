// SPDX-License-Identifier: MIT
// The implied-volatility solver (kernels/implied_vol.h, compiled into the
// Python package and the WebAssembly array module): round trips through the
// library's bsc in every rounding mode, and for any bits at all an answer
// that agrees with its reason, in a bounded number of steps.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>

#include "kernels/implied_vol.h"
#include "test_support.h"
#include "zelquant.h"

namespace {

using zq::kernel::ImpliedVol;
using zq::kernel::NoVol;

constexpr int kModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

class InEveryMode : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_EQ(std::fesetround(GetParam()), 0); }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

// Prices of the exported bsc over moneyness 0.2 to 4.6, one day to ten
// years, sigma 1% to 150%: the solver's sigma prices them again to within
// bsc's rounding steps, 2^-53 (S + K e^-rT), in the mode they were made in.
TEST_P(InEveryMode, RoundTripsThroughTheExportedBsc) {
  int priced = 0;
  for (int i = -21; i < 21; ++i) {
    for (double T : {1.0 / 365, 0.05, 0.25, 1.0, 3.0, 10.0}) {
      for (double sigma : {0.01, 0.1, 0.2, 0.4, 1.5}) {
        const double S = 100.0 * std::pow(1.08, i), K = 100.0, r = 0.05;
        const double price = bsc(S, K, T, r, sigma);
        const double X = K * std::exp(-r * T);
        if (!(price > std::fmax(S - X, 0.0) * (1 + 1e-15) && price < S)) continue;
        ++priced;
        const ImpliedVol iv = zq::kernel::implied_vol(price, S, K, T, r);
        ASSERT_EQ(iv.why, NoVol::kFound) << S << " " << T << " " << sigma;
        EXPECT_LE(std::fabs(bsc(S, K, T, r, iv.sigma) - price), 4 * 0x1p-53 * (S + X))
            << "S " << S << " T " << T << " sigma " << sigma << " got " << iv.sigma;
      }
    }
  }
  EXPECT_GT(priced, 600);
}

INSTANTIATE_TEST_SUITE_P(ImpliedVol, InEveryMode, ::testing::ValuesIn(kModes));

// Random bits and special values in every argument: NaN exactly when a
// reason is given; a sigma of 0 or more otherwise, with the price inside
// [intrinsic, S). (A hang would show as the test's timeout.)
TEST(ImpliedVol, AnyBitsGiveAnAnswerThatAgreesWithItsReason) {
  std::mt19937_64 rng(2026);
  const double special[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 5e-324, 1e-300, 1e300, -1.0};
  int found = 0;
  for (int i = 0; i < 200000; ++i) {
    double a[5];
    for (double& x : a) {
      switch (rng() % 4) {
        case 0: x = zqtest::from_bits(rng()); break;
        case 1: x = special[rng() % 9]; break;
        default: x = std::ldexp(static_cast<double>(rng() % 1000000) / 1e4, static_cast<int>(rng() % 30) - 15);
      }
    }
    const ImpliedVol iv = zq::kernel::implied_vol(a[0], a[1], a[2], a[3], a[4]);
    if (iv.why != NoVol::kFound) {
      EXPECT_TRUE(std::isnan(iv.sigma));
      continue;
    }
    ++found;
    ASSERT_TRUE(iv.sigma >= 0.0 && std::isfinite(iv.sigma)) << iv.sigma;
    double floor = 0.0;
    ASSERT_EQ(zq::kernel::implied_vol_domain(a[0], a[1], a[2], a[3], a[4], floor), NoVol::kFound);
    EXPECT_TRUE(a[0] >= floor && a[0] < a[1]);
  }
  EXPECT_GT(found, 1000);
}

}  // namespace
