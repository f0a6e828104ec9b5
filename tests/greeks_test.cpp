// SPDX-License-Identifier: MIT
// The Greeks (kernels/greeks.h): finite differences of bsc and bsp converge
// to them, where the textbook forms are measurably off; the relations
// between call and put; the zero-v limits; one pass for the solver; lanes.
// Their bound against the exact derivatives of the real function is checked
// by tests/model/greeks_model.py.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>

#include "kernels/greeks.h"
#include "kernels/opaque.h"
#include "kernels/price.h"
#include "kernels/put.h"
#include "test_support.h"

namespace {

using zq::kernel::Greeks;
using zq::kernel::greeks;

struct Args {
  double S, K, T, r, sigma;
};

double price(const Args& a, bool put) {
  return put ? zq::kernel::bsp(a.S, a.K, a.T, a.r, a.sigma) : zq::kernel::bsc(a.S, a.K, a.T, a.r, a.sigma);
}

// Richardson-extrapolated central difference of bsc or bsp in argument i
// (second difference for i = -1: gamma); theta is minus the one in T.
double difference(const Args& a, bool put, int i, double h) {
  auto at = [&](double dx) {
    Args b = a;
    double* x[] = {&b.S, &b.sigma, &b.T, &b.r};
    *x[i < 0 ? 0 : i] += dx;
    return price(b, put);
  };
  auto central = [&](double k) {
    if (i < 0) return (at(k) - 2 * price(a, put) + at(-k)) / (k * k);
    return (at(k) - at(-k)) / (2 * k);
  };
  return (4 * central(h) - central(2 * h)) / 3;
}

double textbook(const Args& a, bool put, int which) {
  const double v = a.sigma * std::sqrt(a.T);
  const double d1 = (std::log(a.S / a.K) + a.r * a.T) / v + v / 2, d2 = d1 - v;
  const double phi = std::exp(-d1 * d1 / 2) * 0.3989422804014327;  // / sqrt(2 pi)
  const double DK = a.K * std::exp(-a.r * a.T), s = put ? -1 : 1;
  const double N2 = 0.5 * std::erfc(-s * d2 / std::sqrt(2.0));
  switch (which) {
    case 0: return 0.5 * std::erfc(-d1 / std::sqrt(2.0)) - (put ? 1 : 0);
    case 1: return phi / (a.S * v);
    case 2: return a.S * phi * std::sqrt(a.T);
    case 3: return -a.S * phi * a.sigma / (2 * std::sqrt(a.T)) - s * a.r * DK * N2;
    default: return s * a.T * DK * N2;
  }
}

// Moneyness where N' and phi part by 1e-5 and more (|d| near 2 to 3.5):
// differences of bsc and bsp agree with the Greeks to 1e-8 of their size
// (gamma 1e-6), and not with the textbook forms.
TEST(Greeks, DifferencesOfThePricesConvergeToThem) {
  const Args table[] = {{150, 100, 0.5, 0.05, 0.2}, {70, 100, 1, 0.03, 0.15}, {100, 100, 2, 0.05, 0.2},
                        {130, 100, 0.25, 0.0, 0.3}, {100, 160, 3, 0.02, 0.25}};
  const char* names[] = {"delta", "gamma", "vega", "theta", "rho"};
  int textbook_off = 0;
  for (const Args& a : table) {
    for (bool put : {false, true}) {
      const Greeks<double> g = greeks(a.S, a.K, a.T, a.r, a.sigma, put);
      const double ours[] = {g.delta, g.gamma, g.vega, g.theta, g.rho};
      const double fd[] = {difference(a, put, 0, 1e-3 * a.S), difference(a, put, -1, 0.02 * a.S * a.sigma * std::sqrt(a.T)),
                           difference(a, put, 1, 1e-4), -difference(a, put, 2, 1e-4),
                           difference(a, put, 3, 1e-4)};
      for (int i = 0; i < 5; ++i) {
        // Gamma's second difference converges more slowly (h^4 truncation).
        const double tolerance = (i == 1 ? 1e-6 : 1e-8) * (std::fabs(ours[i]) + (i == 1 ? 0.0 : 1e-3));
        EXPECT_LE(std::fabs(fd[i] - ours[i]), tolerance)
            << names[i] << " put " << put << " S " << a.S << ": " << ours[i] << " vs " << fd[i];
        if (std::fabs(textbook(a, put, i) - ours[i]) > 1e-6 * std::fabs(ours[i])) ++textbook_off;
      }
    }
  }
  EXPECT_GE(textbook_off, 20);  // most of the 50: the textbook forms are another function's
}

// Call and put share gamma and vega bit for bit; delta, rho and theta
// differ by the slopes of S - K e^-rT, up to rounding.
TEST(Greeks, CallAndPut) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    const Args a{100 * std::exp(4 * u(rng) - 2), 100, 0.01 + 3 * u(rng), 0.1 * u(rng), 0.05 + u(rng)};
    const Greeks<double> c = greeks(a.S, a.K, a.T, a.r, a.sigma, false);
    const Greeks<double> p = greeks(a.S, a.K, a.T, a.r, a.sigma, true);
    const double DK = a.K * std::exp(-a.r * a.T);
    EXPECT_TRUE(zqtest::same(c.gamma, p.gamma));
    EXPECT_TRUE(zqtest::same(c.vega, p.vega));
    EXPECT_NEAR(c.delta - p.delta, 1.0, 1e-12);
    EXPECT_NEAR(c.rho - p.rho, a.T * DK, 1e-12 * a.T * DK);
    EXPECT_NEAR(p.theta - c.theta, a.r * DK, 1e-12 * DK);
  }
}

// Where v is zero away from the forward: the slopes of the intrinsic value,
// exactly.
TEST(Greeks, ZeroVolatilityOrExpiry) {
  const double D = zq::math::exp(-0.05);
  struct Case {
    Args a;
    bool put;
    Greeks<double> expected;
  } const cases[] = {
      {{120, 100, 1, 0.05, 0}, false, {1, 0, 0, -(0.05 * (D * 100)), D * 100}},
      {{120, 100, 1, 0.05, 0}, true, {0, 0, 0, -0.0, 0}},
      {{80, 100, 1, 0.05, 0}, false, {0, 0, 0, -0.0, 0}},
      {{80, 100, 1, 0.05, 0}, true, {-1, 0, 0, 0.05 * (D * 100), -(D * 100)}},
      {{120, 100, 0, 0.05, 0.2}, false, {1, 0, 0, -(0.05 * 100.0), 0}},
      {{80, 100, 0, 0.05, 0.2}, true, {-1, 0, 0, 0.05 * 100.0, -0.0}},
  };
  for (const Case& c : cases) {
    const Greeks<double> g = greeks(c.a.S, c.a.K, c.a.T, c.a.r, c.a.sigma, c.put);
    const double got[] = {g.delta, g.gamma, g.vega, g.theta, g.rho};
    const double want[] = {c.expected.delta, c.expected.gamma, c.expected.vega, c.expected.theta,
                           c.expected.rho};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(got[i], want[i]) << i << " S " << c.a.S << " T " << c.a.T << " put " << c.put;
    }
  }
}

// The solver's pass: bsc's price bit for bit, and the Greeks' vega; and the
// Greeks on pairs, each lane the scalar's bits.
TEST(Greeks, OnePassAndLanesGiveTheSameBits) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 4000; ++i) {
    const Args a{100 * std::exp(6 * u(rng) - 3), 100, 5 * u(rng), 0.1 * u(rng), 2 * u(rng)};
    const auto pv = zq::kernel::call_price_and_vega(a.S, a.K, a.T, a.r, a.sigma);
    EXPECT_TRUE(zqtest::same(pv.price, zq::kernel::bsc(a.S, a.K, a.T, a.r, a.sigma)));
    EXPECT_TRUE(zqtest::same(pv.vega, greeks(a.S, a.K, a.T, a.r, a.sigma, false).vega));
    const Args b{100 * std::exp(6 * u(rng) - 3), 90, 5 * u(rng), 0.1 * u(rng), 2 * u(rng)};
    auto pair = [&](double Args::*m) { return zq::Pair{a.*m, b.*m}; };
    const Greeks<zq::Pair> g = zq::kernel::greeks_lanes<true>(
        pair(&Args::S), pair(&Args::K), pair(&Args::T), pair(&Args::r), pair(&Args::sigma));
    const Greeks<double> ga = greeks(a.S, a.K, a.T, a.r, a.sigma, true);
    const Greeks<double> gb = greeks(b.S, b.K, b.T, b.r, b.sigma, true);
    for (int j = 0; j < 2; ++j) {
      const Greeks<double>& s = j == 0 ? ga : gb;
      EXPECT_TRUE(zqtest::same(g.delta[j], s.delta) && zqtest::same(g.gamma[j], s.gamma) &&
                  zqtest::same(g.vega[j], s.vega) && zqtest::same(g.theta[j], s.theta) &&
                  zqtest::same(g.rho[j], s.rho))
          << i << " lane " << j;
    }
  }
}

}  // namespace

namespace {

// The bits of bsp and of the Greeks of calls and puts on a grid, in each
// rounding mode, as one FNV-1a digest per mode: the same on every platform
// and processor (the win32 and win64 presets run this under Wine). With the
// C library's exp and log (ZELQUANT_LIBM=system) the bits are the
// processor's, not these.
TEST(Bits, TheSameDigestEverywhere) {
#if defined(ZQ_SYSTEM_LIBM)
  GTEST_SKIP() << "the C library's exp and log";
#endif
  struct Mode {
    int mode;
    std::uint64_t digest;
  } const modes[] = {{FE_TONEAREST, 0x6ad1c56575e39a5fULL},
                     {FE_UPWARD, 0x810f62560433fbfdULL},
                     {FE_DOWNWARD, 0xd0b0cc6c07e51012ULL},
                     {FE_TOWARDZERO, 0x414d0739ebd47470ULL}};
  for (const Mode& m : modes) {
    ASSERT_EQ(std::fesetround(m.mode), 0);
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&h](double x) {
      const std::uint64_t b = std::isnan(x) ? 0x7ff8000000000000ULL : zqtest::bits(x);
      for (int i = 0; i < 64; i += 8) h = (h ^ ((b >> i) & 0xff)) * 0x100000001b3ULL;
    };
    for (double S : {1.0, 42.0, 80.0, 99.5, 100.0, 101.0, 130.0, 250.0, 1e4}) {
      for (double T : {0.0, 1.0 / 365, 0.25, 1.0, 7.0}) {
        for (double r : {-0.01, 0.0, 0.05}) {
          for (double sigma : {0.0, 0.01, 0.2, 0.6, 2.5}) {
            // Each argument opaque: no step of a pricing is moved out of
            // the loops, as a host calling one option at a time has them.
            double a[] = {S, 100.0, T, r, sigma};
            for (double& x : a) zq::opaque(x);
            mix(zq::kernel::bsp(a[0], a[1], a[2], a[3], a[4]));
            for (bool put : {false, true}) {
              const Greeks<double> g = greeks(a[0], a[1], a[2], a[3], a[4], put);
              for (double x : {g.delta, g.gamma, g.vega, g.theta, g.rho}) mix(x);
            }
          }
        }
      }
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(h, m.digest) << "rounding mode " << m.mode;
  }
}

}  // namespace
