// SPDX-License-Identifier: MIT
// The implied-volatility solver (kernels/implied_vol.h, compiled into the
// Python package and the WebAssembly array module): round trips through the
// library's bsc in every rounding mode; every price bsc gives has an answer,
// intrinsic values rounded below themselves included; each refusal with its
// reason; for any bits at all an answer that agrees with its reason, in a
// bounded number of steps, and the same from the array form.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <random>
#include <vector>

#include "kernels/batch_implied_vol.h"
#include "kernels/implied_vol.h"
#include "simd/lane_forms.h"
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
// reason is given; a sigma of 0 or more otherwise, with the price below S
// and sigma 0 at or below the intrinsic value. (A hang would show as the
// test's timeout.) The array form, whose solves run side by side on pairs,
// gives every answer bit for bit.
TEST(ImpliedVol, AnyBitsGiveAnAnswerThatAgreesWithItsReason) {
  std::mt19937_64 rng(2026);
  const double special[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 5e-324, 1e-300, 1e300, -1.0};
  constexpr std::size_t kCount = 200000;
  std::vector<std::array<double, 5>> args(kCount);
  std::vector<ImpliedVol> one(kCount), each(kCount);
  int found = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    std::array<double, 5>& a = args[i];
    for (double& x : a) {
      switch (rng() % 4) {
        case 0: x = zqtest::from_bits(rng()); break;
        case 1: x = special[rng() % 9]; break;
        default: x = std::ldexp(static_cast<double>(rng() % 1000000) / 1e4, static_cast<int>(rng() % 30) - 15);
      }
    }
    const ImpliedVol iv = one[i] = zq::kernel::implied_vol(a[0], a[1], a[2], a[3], a[4]);
    if (iv.why != NoVol::kFound) {
      EXPECT_TRUE(std::isnan(iv.sigma));
      continue;
    }
    ++found;
    ASSERT_TRUE(iv.sigma >= 0.0 && std::isfinite(iv.sigma)) << iv.sigma;
    double floor = 0.0;
    ASSERT_EQ(zq::kernel::implied_vol_domain(a[0], a[1], a[2], a[3], a[4], floor), NoVol::kFound);
    EXPECT_LT(a[0], a[1]);
    if (a[0] <= floor) {
      EXPECT_EQ(iv.sigma, 0.0);
    }
  }
  EXPECT_GT(found, 1000);
  auto load = [&](std::size_t i, double* a) { std::copy(args[i].begin(), args[i].end(), a); };
  auto store = [&](std::size_t i, ImpliedVol iv) { each[i] = iv; };
  auto check = [&](const char* form) {
    for (std::size_t i = 0; i < kCount; ++i) {
      ASSERT_TRUE(zqtest::same(each[i].sigma, one[i].sigma) && each[i].why == one[i].why)
          << form << " " << i;
    }
  };
  zq::kernel::implied_vol_each(kCount, load, store);
  check("implied_vol_each");
  for (const zq::lanes::Form f : zq::lanes::kForms) {
    if (!zq::lanes::runs(f)) continue;
    zq::kernel::implied_vol_each_on_form(f, kCount, load, store);
    check(zq::lanes::name(f));
  }
  zq::kernel::implied_vol_widest(kCount, load, store);
  check("widest");
}

// Every price bsc gives for S = 100, K 50-150, T up to 5, r 0-0.1, sigma
// 0.05-0.8 has a sigma: in the money bsc may round a price with no time
// value an ulp or two below max(S - K e^-rT, 0), and far out of the money a
// few ulps below 0; both give sigma 0. bsc's lowest, in units of
// 2^-53 (S + K e^-rT) below the intrinsic value, stays below the solver's
// allowance (kIntrinsicSlack) with room to spare; and the round trip holds
// to bsc's rounding.
TEST(ImpliedVol, EveryPriceOfBscHasAnAnswer) {
  std::mt19937_64 rng(921);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double lowest = 0.0;
  int below = 0;
  for (int i = 0; i < 200000; ++i) {
    const double S = 100, K = 50 + 100 * u(rng), T = 5 * u(rng), r = 0.1 * u(rng),
                 sigma = 0.05 + 0.75 * u(rng);
    const double price = bsc(S, K, T, r, sigma);
    const double X = K * zq::math::exp(-(T * r));
    const double unit = 0x1p-53 * (S + X);
    const double floor = std::fmax(S - X, 0.0);
    lowest = std::fmin(lowest, (price - floor) / unit);
    below += price < floor;
    const ImpliedVol iv = zq::kernel::implied_vol(price, S, K, T, r);
    ASSERT_EQ(iv.why, NoVol::kFound) << S << " " << K << " " << T << " " << r << " " << sigma;
    if (price < floor) {
      EXPECT_EQ(iv.sigma, 0.0);
    }
    EXPECT_LE(std::fabs(bsc(S, K, T, r, iv.sigma) - price), 4 * unit);
  }
  EXPECT_GT(below, 10);
  EXPECT_GT(lowest, -zq::kernel::iv_detail::kIntrinsicSlack / 2);
}

// Prices no sigma gives, each with its reason; and the edges that have one.
TEST(ImpliedVol, RefusesOnlyPricesOutsideTheRangeOfBsc) {
  const double X = 100 * zq::math::exp(-0.05), unit = 0x1p-53 * (120 + X);
  struct Case {
    double price, S, K, T, r;
    NoVol why;
    double sigma;  // when found
  } const cases[] = {
      {120 - X, 120, 100, 1, 0.05, NoVol::kFound, 0.0},
      {120 - X - 4 * unit, 120, 100, 1, 0.05, NoVol::kFound, 0.0},
      {120 - X - 16 * unit, 120, 100, 1, 0.05, NoVol::kBelowIntrinsic, NAN},
      {-1e-14, 80, 100, 1, 0.05, NoVol::kFound, 0.0},
      {-1e-12, 80, 100, 1, 0.05, NoVol::kBelowIntrinsic, NAN},
      {80, 80, 100, 1, 0.05, NoVol::kAtOrAboveSpot, NAN},
      {90, 80, 100, 1, 0.05, NoVol::kAtOrAboveSpot, NAN},
      {5, 80, 100, 0, 0.05, NoVol::kOutsideDomain, NAN},
      {5, 80, -100, 1, 0.05, NoVol::kOutsideDomain, NAN},
      {5, 80, 100, 1, INFINITY, NoVol::kOutsideDomain, NAN},
      {NAN, 80, 100, 1, 0.05, NoVol::kNanArgument, NAN},
      {5, 80, 100, 1, NAN, NoVol::kNanArgument, NAN},
  };
  for (const Case& c : cases) {
    const ImpliedVol iv = zq::kernel::implied_vol(c.price, c.S, c.K, c.T, c.r);
    EXPECT_EQ(iv.why, c.why) << c.price << " " << c.S;
    EXPECT_TRUE(zqtest::same(iv.sigma, c.sigma)) << c.price << " " << c.S << ": " << iv.sigma;
  }
}

}  // namespace
