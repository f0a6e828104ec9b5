// SPDX-License-Identifier: MIT
// The kernels as the own-libm builds compile them (the library's own exp and
// log, two lanes at a time), in a test build that counts every exp and log
// evaluated, lane by lane: bsc_testsum must evaluate 3 exp and 1 log for
// every pass, where the calls that a glibc build makes (and the callgrind test
// counts) are inlined away. The prices must be bit for bit those of the
// scalar functions, step by step as bsc is defined, in every rounding mode.
#include <gtest/gtest.h>

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "own_exp.h"
#include "own_log.h"
#include "price.h"
#include "testsum.h"

#if !defined(ZQ_OWN_LIBM) || !defined(ZQ_EVALUATION_COUNTERS)
#error "built with ZQ_OWN_LIBM and ZQ_EVALUATION_COUNTERS"
#endif

// Built twice: as the native own-libm builds have the kernels, and with
// ZQ_LANES_REDO as the WebAssembly module has them (each group's lanes
// untested until its end, then priced again pass by pass if a lane needs
// the scalar function).
#if defined(ZQ_LANES_REDO)
#define ZQ_SUITE LanesRedoKernel
static_assert(zq::kernel::detail::kRedoGroups);
#else
#define ZQ_SUITE LanesKernel
static_assert(!zq::kernel::detail::kRedoGroups);
#endif

namespace {

namespace counters = zq::math::counters;

std::uint64_t bits(double x) {
  std::uint64_t u = 0;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// Bit for bit; any NaN matches any NaN (which NaN an operation passes on
// depends on the operand order the compiler picks, not on the numbers).
bool same(double a, double b) { return (a != a && b != b) || bits(a) == bits(b); }

std::string hex(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

// bsc step by step with the scalar own exp and log, one operation at a time.
double reference_cdf(double x) {
  const double z = zq::own::exp((x * x) * -0.5) * 0.3989422804014327;
  const double a = std::fabs(x);
  const double k = 1.0 / (a * 0.2316419 + 1.0);
  double t = k * 1.330274429;
  t = t - 1.821255978;
  t = t * k;
  t = t + 1.781477937;
  t = t * k;
  t = t - 0.356563782;
  t = t * k;
  t = t + 0.31938153;
  t = t * k;
  const double q = 1.0 - z * t;
  return x < 0.0 ? 1.0 - q : q;
}

double reference_bsc(double S, double K, double T, double r, double sigma) {
  const double v = std::sqrt(T) * sigma;
  const double g = T * r;
  const double d1 = (zq::own::log(S / K) + g) / v + v * 0.5;
  const double A = reference_cdf(d1) * S;
  const double d2 = d1 - v;
  const double B = reference_cdf(d2);
  const double D = zq::own::exp(-g);
  return A - (B * D) * K;
}

double reference_testsum(double S, double K, double T, double r, double sigma, std::int32_t n) {
  double total = 0.0;
  if (n < 0) return total;
  for (std::int64_t i = 0; i <= n; ++i) {
    const double q = i < n ? 0.0 : 1.0;
    total = reference_bsc(S, q + K, T, r, sigma) + total;
  }
  return total;
}

// Called through volatile pointers, so that nothing moves across a change
// of rounding mode.
using Testsum = double (*)(double, double, double, double, double, std::int32_t);
using Bsc = double (*)(double, double, double, double, double);
double kernel_testsum(double S, double K, double T, double r, double sigma, std::int32_t n) {
  return zq::kernel::bsc_testsum(S, K, T, r, sigma, n);
}
double kernel_bsc(double S, double K, double T, double r, double sigma) {
  return zq::kernel::bsc(S, K, T, r, sigma);
}

void reset_counters() {
  counters::exp = 0;
  counters::log = 0;
}

// Pass counts around the group size: whole groups, passes left over, none.
TEST(ZQ_SUITE, EveryPassEvaluatesThreeExpAndOneLog) {
  const std::int32_t counts[] = {-1, 0, 1, 2, 7, 8, 9, 15, 16, 17, 100, 1001};
  for (std::int32_t n : counts) {
    reset_counters();
    Testsum volatile f = kernel_testsum;
    static_cast<void>(f(100.0, 110.0, 1.0, 0.05, 0.2, n));
    const unsigned long long passes = n < 0 ? 0 : static_cast<unsigned long long>(n) + 1;
    EXPECT_EQ(counters::exp, 3 * passes) << "n = " << n;
    EXPECT_EQ(counters::log, passes) << "n = " << n;
  }
  reset_counters();
  Bsc volatile b = kernel_bsc;
  static_cast<void>(b(100.0, 100.0, 1.0, 0.05, 0.2));
  EXPECT_EQ(counters::exp, 3U);
  EXPECT_EQ(counters::log, 1U);
}

struct Prices {
  const char* what;
  double S, K, T, r, sigma;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ordinary prices, and arguments that send exp or log off their main path in
// one lane or both: results out of range, S/K subnormal, zero or infinite,
// NaN, log(1) at the money.
const Prices kPrices[] = {
    {"reference", 100.0, 100.0, 1.0, 0.05, 0.2},
    {"off the money", 100.0, 110.0, 1.0, 0.05, 0.2},
    {"deep in the money", 50.0, 40.0, 0.5, 0.03, 0.3},
    {"short expiry", 42.0, 40.0, 0.01, 0.1, 0.2},
    {"far out of the money", 10.0, 100.0, 1.0, 0.05, 0.2},
    {"zero rate", 100.0, 100.0, 1.0, 0.0, 0.2},
    {"negative rate", 100.0, 95.0, 2.0, -0.01, 0.25},
    {"discount underflows", 100.0, 90.0, 10.0, 80.0, 0.2},
    {"discount overflows", 100.0, 90.0, 10.0, -80.0, 0.2},
    {"density exponent beyond 512", 1e30, 1.0, 1.0, 0.05, 0.2},
    {"S/K subnormal", 1e-300, 1e10, 1.0, 0.05, 0.2},
    {"S = 0", 0.0, 100.0, 1.0, 0.05, 0.2},
    {"K = 0", 100.0, 0.0, 1.0, 0.05, 0.2},
    {"T = 0", 100.0, 90.0, 0.0, 0.05, 0.2},
    {"negative T", 100.0, 100.0, -1.0, 0.05, 0.2},
    {"infinite S", kInf, 100.0, 1.0, 0.05, 0.2},
    {"NaN sigma", 100.0, 100.0, 1.0, 0.05, kNaN},
};

const int kModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
const char* const kModeNames[] = {"to nearest", "upward", "downward", "toward zero"};

TEST(ZQ_SUITE, PricesAreTheScalarFunctionsInEveryMode) {
  const int saved = std::fegetround();
  for (int m = 0; m < 4; ++m) {
    for (const Prices& p : kPrices) {
      for (std::int32_t n : {0, 1, 8, 19}) {
        ASSERT_EQ(std::fesetround(kModes[m]), 0);
        Testsum volatile f = kernel_testsum;
        Bsc volatile b = kernel_bsc;
        const double got = f(p.S, p.K, p.T, p.r, p.sigma, n);
        const double want = reference_testsum(p.S, p.K, p.T, p.r, p.sigma, n);
        const double got_bsc = b(p.S, p.K, p.T, p.r, p.sigma);
        const double want_bsc = reference_bsc(p.S, p.K, p.T, p.r, p.sigma);
        std::fesetround(saved);
        EXPECT_PRED2(same, got, want) << p.what << ", n = " << n << ", " << kModeNames[m]
                                         << ": " << hex(got) << " against " << hex(want);
        EXPECT_PRED2(same, got_bsc, want_bsc) << p.what << ", bsc, " << kModeNames[m] << ": "
                                                 << hex(got_bsc) << " against " << hex(want_bsc);
      }
    }
  }
}

}  // namespace
