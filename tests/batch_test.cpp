// SPDX-License-Identifier: MIT
// The batch kernels (batch.h, the Python package's ufunc loops) give, lane by
// lane, exactly what the library's exports give: random and special
// arguments, every rounding mode, an output that is an input's own array.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "kernels/batch.h"
#include "test_support.h"
#include "zelquant.h"

namespace {

using zq::kernel::kBatch;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Market-like values, then anything: random bit patterns and special values.
std::vector<double> arguments(std::mt19937_64& rng, std::size_t n, double lo, double hi) {
  static const double kSpecial[] = {0.0, -0.0, kInf, -kInf, kNaN, 5e-324, 1e-300, 1e300, -1.0};
  std::uniform_real_distribution<double> market(lo, hi);
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    switch (rng() % 8) {
      case 0: v[i] = zqtest::from_bits(rng()); break;
      case 1: v[i] = kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])]; break;
      default: v[i] = market(rng);
    }
  }
  return v;
}

constexpr std::size_t kCount = 8 * 4000;

std::size_t check_all() {
  std::mt19937_64 rng(20261214);
  const std::vector<double> S = arguments(rng, kCount, 1.0, 200.0);
  const std::vector<double> K = arguments(rng, kCount, 1.0, 200.0);
  const std::vector<double> T = arguments(rng, kCount, 0.0, 5.0);
  const std::vector<double> r = arguments(rng, kCount, -0.05, 0.2);
  const std::vector<double> sigma = arguments(rng, kCount, 0.0, 1.5);
  const std::vector<double> x = arguments(rng, kCount, -12.0, 12.0);
  std::vector<double> out(kCount);
  std::size_t bad = 0;

  zq::kernel::BscBatchWork bw;
  zq::kernel::NormalBatchWork nw;
  for (std::size_t i = 0; i < kCount; i += kBatch) {
    zq::kernel::bsc_batch(&S[i], &K[i], &T[i], &r[i], &sigma[i], &out[i], bw);
    for (std::size_t j = i; j < i + kBatch; ++j) {
      const double want = bsc(S[j], K[j], T[j], r[j], sigma[j]);
      if (!zqtest::same(out[j], want)) {
        ADD_FAILURE() << "bsc(" << zqtest::hex(S[j]) << ", " << zqtest::hex(K[j]) << ", "
                      << zqtest::hex(T[j]) << ", " << zqtest::hex(r[j]) << ", "
                      << zqtest::hex(sigma[j]) << "): batch " << zqtest::hex(out[j])
                      << ", export " << zqtest::hex(want);
        ++bad;
      }
    }
    zq::kernel::pdfN_batch(&x[i], &out[i], nw);
    for (std::size_t j = i; j < i + kBatch; ++j) {
      if (!zqtest::same(out[j], pdfN(x[j]))) {
        ADD_FAILURE() << "pdfN(" << zqtest::hex(x[j]) << ")";
        ++bad;
      }
    }
    zq::kernel::cdfN_simple_batch(&x[i], &out[i], nw);
    for (std::size_t j = i; j < i + kBatch; ++j) {
      if (!zqtest::same(out[j], cdfN_simple(x[j]))) {
        ADD_FAILURE() << "cdfN_simple(" << zqtest::hex(x[j]) << ")";
        ++bad;
      }
    }
  }
  return bad;
}

TEST(Batch, EveryLaneIsTheExport) { EXPECT_EQ(check_all(), 0u); }

TEST(Batch, EveryLaneIsTheExportInEveryRoundingMode) {
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    const std::size_t bad = check_all();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(bad, 0u) << "rounding mode " << mode;
  }
}

TEST(Batch, OutputMayBeAnInput) {
  double S[kBatch], x[kBatch];
  double K[kBatch], T[kBatch], r[kBatch], sigma[kBatch];
  for (int j = 0; j < kBatch; ++j) {
    S[j] = 80.0 + 5.0 * j;
    K[j] = 100.0;
    T[j] = 0.25 * (j + 1);
    r[j] = 0.01 * j;
    sigma[j] = 0.1 + 0.05 * j;
    x[j] = -2.0 + 0.5 * j;
  }
  double want[kBatch];
  for (int j = 0; j < kBatch; ++j) want[j] = bsc(S[j], K[j], T[j], r[j], sigma[j]);
  zq::kernel::BscBatchWork bw;
  zq::kernel::bsc_batch(S, K, T, r, sigma, S, bw);
  double want_cdf[kBatch];
  for (int j = 0; j < kBatch; ++j) want_cdf[j] = cdfN_simple(x[j]);
  zq::kernel::NormalBatchWork nw;
  zq::kernel::cdfN_simple_batch(x, x, nw);
  for (int j = 0; j < kBatch; ++j) {
    EXPECT_TRUE(zqtest::same(S[j], want[j])) << j;
    EXPECT_TRUE(zqtest::same(x[j], want_cdf[j])) << j;
  }
}

}  // namespace
