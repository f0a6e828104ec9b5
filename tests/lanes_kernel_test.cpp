// SPDX-License-Identifier: MIT
// The kernels as the own-libm builds compile them (the library's own exp and
// log, two, four or eight lanes at a time), in a test build that counts every
// exp and log evaluated, lane by lane: every variant of bsc_testsum must
// evaluate 3 exp and 1 log for every pass, where the calls that a glibc build
// makes (and the callgrind test counts) are inlined away. The prices must be
// bit for bit those of the scalar functions, step by step as bsc is defined,
// in every rounding mode. Each variant is called directly; one the processor
// cannot run is skipped.
#include <gtest/gtest.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "simd/isa.h"
#include "libm/exp.h"
#include "libm/log.h"
#include "kernels/price.h"
#include "kernels/testsum.h"
#include "test_support.h"

#if !defined(ZQ_OWN_LIBM) || !defined(ZQ_EVALUATION_COUNTERS)
#error "built with ZQ_OWN_LIBM and ZQ_EVALUATION_COUNTERS"
#endif

// Built three times: as the native own-libm builds have the kernels; with
// ZQ_REDO_GROUPS=1 as the WebAssembly module has them (each group's lanes
// untested until its end, then priced again pass by pass if a lane needs
// the scalar function), here in every variant and rounding mode; and with
// ZQ_NEAREST_ONLY=1 too, the pairs' fast paths in their forms for
// round-to-nearest, as in the module, run in that mode only.
#if ZQ_NEAREST_ONLY
#define ZQ_SUITE LanesNearestKernel
#define ZQ_VARIANT_SUITE TestsumNearestVariant
static_assert(zq::kernel::detail::kRedoGroups);
#elif ZQ_REDO_GROUPS
#define ZQ_SUITE LanesRedoKernel
#define ZQ_VARIANT_SUITE TestsumRedoVariant
static_assert(zq::kernel::detail::kRedoGroups);
#else
#define ZQ_SUITE LanesKernel
#define ZQ_VARIANT_SUITE TestsumVariant
static_assert(!zq::kernel::detail::kRedoGroups);
#endif

namespace {

namespace counters = zq::math::counters;

using zqtest::hex;
using zqtest::same;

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

// d1, and its limit as v goes to +0 where v is zero (either sign).
double reference_d1(double u, double v) {
  if (v != 0.0) return u / v + v * 0.5;
  if (u > 0.0) return HUGE_VAL;
  if (u < 0.0) return -HUGE_VAL;
  return u == 0.0 ? 0.0 : u;
}

double reference_bsc(double S, double K, double T, double r, double sigma) {
  const double v = std::sqrt(T) * sigma;
  const double g = T * r;
  const double d1 = reference_d1(zq::own::log(S / K) + g, v);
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

// The variants of bsc_testsum: each lane form (simd/lane_forms.h), and the
// one each call picks.
struct Variant {
  const char* name;
  Testsum fn;
  bool runs;  // built, and run by this processor
};
template <zq::lanes::Form F>
double on_form(double S, double K, double T, double r, double sigma, std::int32_t n) {
  return zq::kernel::bsc_testsum_part_on(F, S, K, T, r, sigma, n, 0, std::int64_t{n} + 1, 0.0);
}
const Variant kVariants[] = {
    {"pairs", on_form<zq::lanes::Form::kPairs>, zq::lanes::runs(zq::lanes::Form::kPairs)},
    {"avx2", on_form<zq::lanes::Form::kAvx2>, zq::lanes::runs(zq::lanes::Form::kAvx2)},
    {"avx512", on_form<zq::lanes::Form::kAvx512>, zq::lanes::runs(zq::lanes::Form::kAvx512)},
    {"chosen", kernel_testsum, true},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class ZQ_VARIANT_SUITE : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    if (!GetParam().runs) {
      GTEST_SKIP() << "not built, or the processor lacks the instructions of " << GetParam().name;
    }
  }
};

// Pass counts around the group sizes (8 passes in pairs, 16 in AVX2, 32 in
// AVX-512): whole groups, passes left over, none. The passes after the
// whole groups go in one masked group, whose lanes past the last pass price
// it again and are not added: so at least 3 exp and 1 log for every pass, 3
// exp for every log (every lane a whole pricing), and fewer extra lanes than
// a group has.
TEST_P(ZQ_VARIANT_SUITE, EveryPassEvaluatesThreeExpAndOneLog) {
  constexpr unsigned long long kLargestGroup = 32;
  const std::int32_t counts[] = {-1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 1001};
  for (std::int32_t n : counts) {
    reset_counters();
    Testsum volatile f = GetParam().fn;
    static_cast<void>(f(100.0, 110.0, 1.0, 0.05, 0.2, n));
    const unsigned long long passes = n < 0 ? 0 : static_cast<unsigned long long>(n) + 1;
    EXPECT_GE(counters::log, passes) << "n = " << n;
    EXPECT_LT(counters::log, passes + kLargestGroup) << "n = " << n;
    EXPECT_EQ(counters::exp, 3 * counters::log) << "n = " << n;
    if (n < 0) {
      EXPECT_EQ(counters::log, 0U);
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The register states the processor reports in use (xgetbv with ecx = 1),
// where it has that form of xgetbv.
bool has_state_in_use() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 0xd) return false;
  __cpuid_count(0xd, 1, a, b, c, d);
  return (a & (1u << 2)) != 0;
}
std::uint64_t state_in_use() {
  std::uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (std::uint64_t{hi} << 32) | lo;
}
std::uint32_t mxcsr() {
  std::uint32_t m = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(m));
  return m;
}

// The upper halves of YMM0-15 (state 2) and of ZMM0-15 (state 6) are left
// clean (vzeroupper), so that SSE code after the call pays no transition;
// MXCSR's control bits (rounding, masks, flush-to-zero) are left as found.
TEST_P(ZQ_VARIANT_SUITE, LeavesUpperRegistersCleanAndControlBitsAsFound) {
  constexpr std::uint64_t kUpper = (1u << 2) | (1u << 6);
  constexpr std::uint32_t kControl = ~std::uint32_t{0x3f};  // all but the flags
  // Whatever ran before may have left the upper halves in use. In 32-bit
  // code vzeroupper clears YMM0-7 only, and the processor may go on
  // reporting the state of YMM8-15 (which 32-bit code cannot reach) in use:
  // then the check means nothing.
  bool clean_before = false;
  if (zq::cpu::has(zq::cpu::kAvx2Fma) && has_state_in_use()) {
    __asm__ volatile("vzeroupper");
    clean_before = (state_in_use() & kUpper) == 0;
  }
  const std::uint32_t before = mxcsr();
  Testsum volatile f = GetParam().fn;
  static_cast<void>(f(100.0, 110.0, 1.0, 0.05, 0.2, 100));
  const std::uint64_t in_use = clean_before ? state_in_use() : 0;
  EXPECT_EQ(mxcsr() & kControl, before & kControl);
  if (!clean_before) GTEST_SKIP() << "the processor does not report a clean upper state here";
  EXPECT_EQ(in_use & kUpper, 0U) << std::hex << in_use;
}
#endif

TEST(ZQ_SUITE, BscEvaluatesThreeExpAndOneLog) {
  reset_counters();
  Bsc volatile b = kernel_bsc;
  static_cast<void>(b(100.0, 100.0, 1.0, 0.05, 0.2));
  EXPECT_EQ(counters::exp, 3U);
  EXPECT_EQ(counters::log, 1U);
}

struct Prices {
  std::string what;
  double S, K, T, r, sigma;
};

// Ordinary prices, and arguments that send exp or log off their main path in
// one lane or both: results out of range, S/K subnormal, log(1) at the money;
// then the arguments of the domain-edge table (tests/reference/edges.txt):
// zero, infinite and NaN arguments.
std::vector<Prices> prices() {
  std::vector<Prices> out = {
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
      // Books whose exp arguments are special in every lane: exp(-0) of a
      // zero rate above, certain underflow of the densities deep in and out
      // of the money at low volatility, subnormal densities, exp(-rT) below
      // 2^-10 of a short expiry.
      {"deep in the money, low volatility", 100.0, 5.0, 1.0, 0.05, 0.05},
      {"deep out of the money, low volatility", 100.0, 400.0, 1.0, 0.05, 0.05},
      {"densities subnormal", 100.0, 2.2, 1.0, 0.0, 0.1},
      {"short expiry, wide strike", 100.0, 20.0, 0.01, 0.05, 0.2},
  };
  for (const zqtest::Edge& e : zqtest::edge_arguments()) {
    out.push_back({e.what, e.S, e.K, e.T, e.r, e.sigma});
  }
  return out;
}

const int kModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
const char* const kModeNames[] = {"to nearest", "upward", "downward", "toward zero"};
#if ZQ_NEAREST_ONLY
constexpr int kModeCount = 1;
#else
constexpr int kModeCount = 4;
#endif

TEST(ZQ_SUITE, BscIsTheScalarFunctionsInEveryMode) {
  const std::vector<Prices> cases = prices();
  const int saved = std::fegetround();
  for (int m = 0; m < kModeCount; ++m) {
    for (const Prices& p : cases) {
      ASSERT_EQ(std::fesetround(kModes[m]), 0);
      Bsc volatile b = kernel_bsc;
      const double got = b(p.S, p.K, p.T, p.r, p.sigma);
      const double want = reference_bsc(p.S, p.K, p.T, p.r, p.sigma);
      std::fesetround(saved);
      EXPECT_PRED2(same, got, want)
          << p.what << ", " << kModeNames[m] << ": " << hex(got) << " against " << hex(want);
    }
  }
}

// The prices above, for pass counts on both sides of the first two group
// boundaries of every variant, and for each width of the masked group that
// takes the passes after the whole ones (2, 4, 8, 16 and 32 passes).
TEST_P(ZQ_VARIANT_SUITE, PricesAreTheScalarFunctionsInEveryMode) {
  const std::vector<Prices> cases = prices();
  const int saved = std::fegetround();
  for (int m = 0; m < kModeCount; ++m) {
    for (const Prices& p : cases) {
      for (std::int32_t n : {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 19, 31, 32, 33, 47, 63, 64, 65}) {
        ASSERT_EQ(std::fesetround(kModes[m]), 0);
        Testsum volatile f = GetParam().fn;
        const double got = f(p.S, p.K, p.T, p.r, p.sigma, n);
        const double want = reference_testsum(p.S, p.K, p.T, p.r, p.sigma, n);
        std::fesetround(saved);
        EXPECT_PRED2(same, got, want) << p.what << ", n = " << n << ", " << kModeNames[m]
                                         << ": " << hex(got) << " against " << hex(want);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, ZQ_VARIANT_SUITE, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
