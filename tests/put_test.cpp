// SPDX-License-Identifier: MIT
// bsp (kernels/put.h): values of the real function it rounds, put-call
// parity with bsc, the tail far out of the money, the zero-v limits, and the
// same bits on lanes as one at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kernels/price.h"
#include "kernels/put.h"
#include "test_support.h"

namespace {

using zq::kernel::bsc;
using zq::kernel::bsp;
using zqtest::hex;

struct Args {
  double S, K, T, r, sigma;
};

// The put of the polynomial N with exact arithmetic (mpmath at 200 bits,
// tests/model/greeks_model.py's exact_price), and how close bsp comes in
// relative terms. Far out of the money (the last three) the put is the
// difference of two tails, each rounded from exp(-d^2/2): the error grows
// with d^2 but stays relative, where bsc - S + K e^-rT is all rounding noise.
TEST(Put, CloseToTheRealFunctionItRounds) {
  struct Case {
    Args a;
    double exact, rel;
  } const cases[] = {
      {{100, 100, 1, 0.05, 0.2}, 5.5735180693936681, 1e-14},
      {{90, 100, 0.5, 0.03, 0.3}, 12.92569715183041, 1e-14},
      {{100, 100, 1, 0, 0.2}, 7.9655792416662413, 1e-14},
      {{150, 100, 1, 0.05, 0.2}, 0.093079410594636796, 1e-14},
      {{300, 100, 1, 0.05, 0.2}, 2.550469153599273e-8, 1e-14},
      {{100, 40, 0.25, 0.02, 0.3}, 5.8920330528905323e-10, 1e-12},
      {{500, 100, 1, 0.05, 0.2}, 2.643601043357601e-16, 1e-12},
  };
  for (const Case& c : cases) {
    const double got = bsp(c.a.S, c.a.K, c.a.T, c.a.r, c.a.sigma);
    EXPECT_LE(std::fabs(got - c.exact), c.rel * c.exact)
        << "bsp(" << c.a.S << ", " << c.a.K << ", " << c.a.T << ", " << c.a.r << ", "
        << c.a.sigma << ") = " << hex(got);
  }
}

// bsc - bsp = S - K e^-rT exactly in real arithmetic; in doubles within
// 2^-50 (S + K e^-rT) (scripts/accuracy.py measures 10^6 random sets:
// docs/accuracy.md).
double parity_gap(const Args& a) {
  const double DK = zq::math::exp(-(a.T * a.r)) * a.K;
  const double gap = (bsc(a.S, a.K, a.T, a.r, a.sigma) - bsp(a.S, a.K, a.T, a.r, a.sigma)) - (a.S - DK);
  return std::fabs(gap) / (0x1p-50 * (a.S + DK));
}

TEST(Put, ParityWithTheCall) {
  const Args table[] = {
      {100, 100, 1, 0.05, 0.2},   {42, 40, 0.5, 0.1, 0.2},  {50, 40, 0.5, 0.03, 0.3},
      {10, 100, 1, 0.05, 0.2},    {1000, 100, 1, 0.05, 0.2}, {100, 100, 1.0 / 365, 0, 0.01},
      {100, 100, 30, 0.25, 3.0},  {100, 101, 1, -0.01, 0.2}, {1e-3, 1e3, 10, 0.05, 1.0},
      {1e6, 1, 0.25, 0.05, 0.5},  {100, 100, 0, 0.05, 0.2},  {100, 90, 1, 0.05, 0},
  };
  for (const Args& a : table) {
    EXPECT_LE(parity_gap(a), 1.0) << a.S << " " << a.K << " " << a.T << " " << a.r << " " << a.sigma;
  }
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double worst = 0.0;
  for (int i = 0; i < 20000; ++i) {
    const Args a{100.0 * std::exp(8.0 * u(rng) - 4.0), 100.0, 5.0 * u(rng), 0.15 * u(rng) - 0.05,
                 0.01 + 1.5 * u(rng)};
    worst = std::fmax(worst, parity_gap(a));
  }
  EXPECT_LE(worst, 1.0);
}

// Where v = sigma sqrt(T) is zero the put takes the call's limits: e^-rT K
// - S below the forward, +0 above it (the difference of two zeros), and the
// tails at d = 0 at it. Bit for bit.
TEST(Put, ZeroVolatilityOrExpiry) {
  struct Case {
    Args a;
    double expected;
  } const cases[] = {
      {{80, 100, 0, 0.05, 0.2}, 20.0},
      {{80, 100, 1, 0.0, 0.0}, 20.0},
      {{80, 100, 1, 0.05, -0.0}, zq::math::exp(-0.05) * 100 - 80},
      {{120, 100, 0, 0.05, 0.2}, 0.0},
      {{120, 100, 1, 0.05, 0.0}, 0.0},
      {{100, 100, 1e-300, 0.0, 1e-200}, 0.0},  // v underflows: at the forward, d = 0
  };
  for (const Case& c : cases) {
    const double got = bsp(c.a.S, c.a.K, c.a.T, c.a.r, c.a.sigma);
    EXPECT_TRUE(zqtest::same(got, c.expected)) << c.a.S << " " << c.a.T << " " << c.a.sigma
                                               << ": " << hex(got);
  }
  EXPECT_TRUE(std::isnan(bsp(100, 100, -1, 0.05, 0.2)));
  EXPECT_TRUE(std::isnan(bsp(NAN, 100, 1, 0.05, 0.2)));
}

// bsp_lanes on pairs gives each lane bsp's bits.
TEST(Put, LanesGiveTheScalarBits) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 5000; ++i) {
    double a[5][2];
    for (auto& lanes : a) {
      for (double& x : lanes) x = u(rng);
    }
    const zq::Pair S = {100 * std::exp(6 * a[0][0] - 3), 100 * std::exp(6 * a[0][1] - 3)};
    const zq::Pair K = {100, 100};
    const zq::Pair T = {4 * a[2][0], 4 * a[2][1]};
    const zq::Pair r = {0.1 * a[3][0], 0.1 * a[3][1] - 0.05};
    const zq::Pair sigma = {a[4][0], 2 * a[4][1]};
    const zq::Pair got = zq::kernel::bsp_lanes(S, K, T, r, sigma);
    for (int j = 0; j < 2; ++j) {
      EXPECT_TRUE(zqtest::same(got[j], bsp(S[j], K[j], T[j], r[j], sigma[j]))) << i << " " << j;
    }
  }
}

}  // namespace
