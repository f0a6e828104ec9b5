// SPDX-License-Identifier: MIT
// The array kernels (batch.h: the Python package's ufunc loops, the
// WebAssembly module's array functions) give, element by element, exactly
// what the library's exports give: every variant the processor runs (pairs,
// AVX2, AVX-512) and the one each call picks, random and special arguments,
// every rounding mode, lengths around the group sizes, an output that is an
// input's own array.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kernels/batch.h"
#include "simd/isa.h"
#include "test_support.h"
#include "zelquant.h"

namespace {

namespace ad = zq::kernel::array_detail;

// The suite's name, apart in the build with bsc's groups as the WebAssembly
// module has them (batch_redo_test, ZQ_REDO_GROUPS).
#if ZQ_REDO_GROUPS
#define ZQ_SUITE ArrayRedoKernel
#else
#define ZQ_SUITE ArrayKernel
#endif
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

// n arguments of each of bsc's five and of the normal functions' x.
struct Arguments {
  std::vector<double> S, K, T, r, sigma, x;
  Arguments(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    S = arguments(rng, n, 1.0, 200.0);
    K = arguments(rng, n, 1.0, 200.0);
    T = arguments(rng, n, 0.0, 5.0);
    r = arguments(rng, n, -0.05, 0.2);
    sigma = arguments(rng, n, 0.0, 1.5);
    x = arguments(rng, n, -12.0, 12.0);
  }
};

// One variant of the three array kernels, and the processor feature it
// needs (0: none beyond the baseline).
using Kernel = void (*)(const double* const*, double*, std::size_t);
struct Variant {
  const char* name;
  Kernel bsc, pdf, cdf;
  std::uint32_t feature;
};
const Variant kVariants[] = {
    {"pairs", ad::run_pairs<zq::kernel::BscArray>, ad::run_pairs<zq::kernel::PdfNArray>,
     ad::run_pairs<zq::kernel::CdfNSimpleArray>, 0},
#if defined(ZQ_WIDE_ARRAYS)
    {"avx2", ad::run_avx2<zq::kernel::BscArray>, ad::run_avx2<zq::kernel::PdfNArray>,
     ad::run_avx2<zq::kernel::CdfNSimpleArray>, zq::cpu::kAvx2Fma},
    {"avx512", ad::run_avx512<zq::kernel::BscArray>, ad::run_avx512<zq::kernel::PdfNArray>,
     ad::run_avx512<zq::kernel::CdfNSimpleArray>, zq::cpu::kAvx512},
#endif
    {"chosen", ad::run_widest<zq::kernel::BscArray>, ad::run_widest<zq::kernel::PdfNArray>,
     ad::run_widest<zq::kernel::CdfNSimpleArray>, 0},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class ZQ_SUITE : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    if (GetParam().feature != 0 && (zq::cpu::features() & GetParam().feature) == 0) {
      GTEST_SKIP() << "the processor lacks " << GetParam().name;
    }
  }
};

// Every element of arrays of length n against the exports; the number of
// differing elements.
std::size_t check(const Variant& v, std::size_t n, std::uint64_t seed) {
  const Arguments a(n, seed);
  const std::vector<double>&S = a.S, &K = a.K, &T = a.T, &r = a.r, &sigma = a.sigma, &x = a.x;
  std::vector<double> out(n + 1, 1234.5);
  std::size_t bad = 0;
  const double* in[] = {S.data(), K.data(), T.data(), r.data(), sigma.data()};
  const auto expect = [&](const char* fn, std::size_t i, double want) {
    if (!zqtest::same(out[i], want)) {
      ADD_FAILURE() << fn << " element " << i << " of " << n << ": kernel " << zqtest::hex(out[i])
                    << ", export " << zqtest::hex(want);
      ++bad;
    }
  };
  v.bsc(in, out.data(), n);
  for (std::size_t i = 0; i < n; ++i) expect("bsc", i, bsc(S[i], K[i], T[i], r[i], sigma[i]));
  const double* xs = x.data();
  v.pdf(&xs, out.data(), n);
  for (std::size_t i = 0; i < n; ++i) expect("pdfN", i, pdfN(x[i]));
  v.cdf(&xs, out.data(), n);
  for (std::size_t i = 0; i < n; ++i) expect("cdfN_simple", i, cdfN_simple(x[i]));
  EXPECT_EQ(out[n], 1234.5) << "written past the end, n = " << n;
  return bad;
}

// Lengths around the groups (8 pairs, 16 wide lanes): none, a tail alone,
// whole groups, both.
const std::size_t kLengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 16 * 1000 + 5};

TEST_P(ZQ_SUITE, EveryElementIsTheExport) {
  for (const std::size_t n : kLengths) EXPECT_EQ(check(GetParam(), n, 20261214 + n), 0u) << n;
}

TEST_P(ZQ_SUITE, EveryElementIsTheExportInEveryRoundingMode) {
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    const std::size_t bad = check(GetParam(), 16 * 500 + 3, static_cast<std::uint64_t>(7 + mode));
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(bad, 0u) << "rounding mode " << mode;
  }
}

TEST_P(ZQ_SUITE, OutputMayBeAnInput) {
  constexpr int kN = 37;
  double S[kN], K[kN], T[kN], r[kN], sigma[kN], x[kN], want[kN], want_cdf[kN];
  for (int j = 0; j < kN; ++j) {
    S[j] = 80.0 + 5.0 * j;
    K[j] = 100.0;
    T[j] = 0.25 * (j + 1);
    r[j] = 0.01 * j;
    sigma[j] = 0.1 + 0.05 * j;
    x[j] = -2.0 + 0.5 * j;
    want[j] = bsc(S[j], K[j], T[j], r[j], sigma[j]);
    want_cdf[j] = cdfN_simple(x[j]);
  }
  const double* in[] = {S, K, T, r, sigma};
  GetParam().bsc(in, sigma, kN);
  const double* xs = x;
  GetParam().cdf(&xs, x, kN);
  for (int j = 0; j < kN; ++j) {
    EXPECT_TRUE(zqtest::same(sigma[j], want[j])) << j;
    EXPECT_TRUE(zqtest::same(x[j], want_cdf[j])) << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, ZQ_SUITE, ::testing::ValuesIn(kVariants),
                         [](const auto& variant) { return std::string(variant.param.name); });

}  // namespace
