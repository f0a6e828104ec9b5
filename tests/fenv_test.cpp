// SPDX-License-Identifier: MIT
// The caller's environment: errno, rounding mode and exception masks are left
// as found, and results follow the caller's rounding mode.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "test_support.h"
#include "zelquant.h"

namespace {

using zqtest::bits;

// Control state only: rounding mode and exception masks (x86: MXCSR without
// its sticky flags, and the x87 control word). Sticky flags are raised by the
// arithmetic as any arithmetic raises them.
struct FpControl {
  int round = 0;
  unsigned mxcsr = 0;
  unsigned short x87 = 0;
  int masks = 0;
  bool operator==(const FpControl& o) const {
    return round == o.round && mxcsr == o.mxcsr && x87 == o.x87 && masks == o.masks;
  }
};

FpControl read_control() {
  FpControl c;
  c.round = std::fegetround();
#if defined(__x86_64__) || defined(__i386__)
  c.mxcsr = _mm_getcsr() & ~0x3Fu;
  __asm__ volatile("fnstcw %0" : "=m"(c.x87));
#endif
#if defined(__GLIBC__)
  c.masks = fegetexcept();
#endif
  return c;
}

struct Call {
  const char* what;
  std::function<double()> run;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Calls whose exp, log or sqrt hit an error case of the C library.
std::vector<Call> bad_calls() {
  return {
      {"pdfN(40): exp underflows", [] { return pdfN(40.0); }},
      {"pdfN(-39)", [] { return pdfN(-39.0); }},
      {"pdfN(NaN)", [] { return pdfN(kNaN); }},
      {"cdfN_simple(40)", [] { return cdfN_simple(40.0); }},
      {"cdfN_simple(-inf)", [] { return cdfN_simple(-kInf); }},
      {"bsc with S = 0: log pole", [] { return bsc(0, 100, 1, 0.05, 0.2); }},
      {"bsc with S < 0: log domain", [] { return bsc(-1, 100, 1, 0.05, 0.2); }},
      {"bsc with T < 0: sqrt domain", [] { return bsc(100, 100, -1, 0.05, 0.2); }},
      {"bsc with rT = -1000: exp overflows", [] { return bsc(100, 100, 1, -1000, 0.2); }},
      {"bsc with rT = -709.79: exp just overflows", [] { return bsc(100, 100, 1, -709.79, 0.2); }},
      {"pdfN(38.61): exp just underflows to 0", [] { return pdfN(38.61); }},
      {"bsc with rT = 1000: exp underflows", [] { return bsc(100, 100, 1, 1000, 0.2); }},
      {"bsc_testsum with S = 0", [] { return bsc_testsum(0, 100, 1, 0.05, 0.2, 3); }},
      {"bsc_testsum with rT = -1000", [] { return bsc_testsum(100, 100, 1, -1000, 0.2, 3); }},
      {"bsc_testsum with n = 0", [] { return bsc_testsum(100, 100, 1, 0.05, 0.2, 0); }},
  };
}

const int kModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

class Environment : public ::testing::Test {
 protected:
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

TEST_F(Environment, TheCLibrarySetsErrnoForTheseArguments) {
  // Without this the errno test below would prove nothing on glibc builds,
  // whose exp and log are the C library's.
#if !defined(__GLIBC__)
  GTEST_SKIP() << "this build uses its own exp and log, which never touch errno";
#endif
  struct Case {
    double (*fn)(double);
    double x;
    int error;
  };
  double (*const c_exp)(double) = [](double x) { return std::exp(x); };
  double (*const c_log)(double) = [](double x) { return std::log(x); };
  const Case cases[] = {{c_exp, -800.0, ERANGE}, {c_exp, -745.2, ERANGE}, {c_exp, 709.79, ERANGE},
                        {c_log, 0.0, ERANGE}, {c_log, -1.0, EDOM}};
  for (const Case& c : cases) {
    volatile double x = c.x;
    errno = 0;
    volatile double y = c.fn(x);
    (void)y;
    EXPECT_EQ(errno, c.error) << c.x;
  }
}

TEST_F(Environment, ErrnoIsLeftAsFound) {
  for (int mode : kModes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const Call& c : bad_calls()) {
      errno = 4242;
      (void)c.run();
      EXPECT_EQ(errno, 4242) << c.what << " in rounding mode " << mode;
    }
  }
}

TEST_F(Environment, RoundingModeAndMasksAreLeftAsFound) {
  for (int mode : kModes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    const FpControl before = read_control();
    for (const Call& c : bad_calls()) {
      (void)c.run();
      EXPECT_TRUE(read_control() == before) << c.what << " in rounding mode " << mode;
    }
  }
}

TEST_F(Environment, ResultsFollowTheCallersRoundingMode) {
  const std::vector<Call> calls = {
      {"pdfN(1)", [] { return pdfN(1.0); }},
      {"cdfN_simple(-1.96)", [] { return cdfN_simple(-1.96); }},
      {"bsc at the money", [] { return bsc(100, 100, 1, 0.05, 0.2); }},
      {"bsc_testsum n = 10", [] { return bsc_testsum(100, 100, 1, 0.05, 0.2, 10); }},
  };
  std::vector<double> nearest;
  for (const Call& c : calls) nearest.push_back(c.run());
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    int differing = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const double got = calls[i].run();
      differing += bits(got) != bits(nearest[i]);
      EXPECT_NEAR(got, nearest[i], 1e-12 * std::fabs(nearest[i])) << calls[i].what;
    }
    EXPECT_GT(differing, 0) << "rounding mode " << mode << " changed no result";
  }
  // Back in round-to-nearest, every result is what it was: nothing was kept.
  ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(bits(calls[i].run()), bits(nearest[i])) << calls[i].what;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// A caller built with -ffast-math runs with MXCSR's flush-to-zero (FTZ) and
// denormals-are-zero (DAZ) bits set. The library neither clears nor sets
// them, so its results follow them: results that stay normal are unchanged,
// a result that would be subnormal comes out as zero, a subnormal argument
// counts as zero (S = K = 1e-308 makes S/K = 0/0). MXCSR is left exactly as
// it was.
TEST_F(Environment, FlushToZeroAndDenormalsAreZeroAreTheCallersToo) {
  constexpr unsigned kFtzDaz = 0x8040u;
  enum Expect { kUnchanged, kZeroForSubnormal, kNaNResult };
  struct Case {
    const char* what;
    std::function<double()> run;
    Expect expect;
  };
  const std::vector<Case> cases = {
      {"pdfN(1)", [] { return pdfN(1.0); }, kUnchanged},
      {"cdfN_simple(-1.96)", [] { return cdfN_simple(-1.96); }, kUnchanged},
      {"bsc at the money", [] { return bsc(100, 100, 1, 0.05, 0.2); }, kUnchanged},
      {"bsc_testsum n = 10", [] { return bsc_testsum(100, 100, 1, 0.05, 0.2, 10); }, kUnchanged},
      {"pdfN(38.5)", [] { return pdfN(38.5); }, kZeroForSubnormal},
      {"pdfN(-38.2)", [] { return pdfN(-38.2); }, kZeroForSubnormal},
      {"bsc with S = K = 3e-308", [] { return bsc(3e-308, 3e-308, 1, 0.05, 0.2); },
       kZeroForSubnormal},
      {"bsc with S = K = 1e-308 (subnormal)", [] { return bsc(1e-308, 1e-308, 1, 0.05, 0.2); },
       kNaNResult},
  };
  const auto is_subnormal = [](double x) {
    const std::uint64_t u = bits(x) & ~(std::uint64_t{1} << 63);
    return u != 0 && u < (std::uint64_t{1} << 52);
  };
  const unsigned saved = _mm_getcsr();
  for (int mode : kModes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    _mm_setcsr(_mm_getcsr() & ~kFtzDaz);
    std::vector<double> plain;
    for (const Case& c : cases) plain.push_back(c.run());
    _mm_setcsr(_mm_getcsr() | kFtzDaz);
    const unsigned control = _mm_getcsr() & ~0x3Fu;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const std::uint64_t got = bits(c.run());
      EXPECT_EQ(_mm_getcsr() & ~0x3Fu, control) << c.what << " in rounding mode " << mode;
      switch (c.expect) {
        case kUnchanged:
          EXPECT_EQ(got, bits(plain[i])) << c.what << " in rounding mode " << mode;
          break;
        case kZeroForSubnormal:
          EXPECT_TRUE(is_subnormal(plain[i])) << c.what;
          // A zero (-0 where round-downward subtracts equal terms).
          EXPECT_EQ(got << 1, 0u) << c.what << " in rounding mode " << mode;
          break;
        case kNaNResult:
          EXPECT_FALSE(std::isnan(plain[i])) << c.what;
          EXPECT_EQ(got & 0x7ff8000000000000u, 0x7ff8000000000000u) << c.what;
          break;
      }
    }
  }
  _mm_setcsr(saved);
}
#endif

}  // namespace
