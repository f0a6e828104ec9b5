// SPDX-License-Identifier: MIT
// The array kernels (batch.h: the Python package's ufunc loops, the
// WebAssembly module's array functions) give, element by element, exactly
// what the library's exports give: every lane form the processor runs
// (pairs, AVX2, AVX-512) and the one each call picks, random and special
// arguments, every rounding mode, lengths around every group size (whole
// groups, and the smaller groups of what is left after them), an output that
// is an input's own array; and no floating-point exception that the
// elements' own pricings do not raise.
#include <gtest/gtest.h>

#include <cfenv>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kernels/batch.h"
#include "kernels/batch_put_greeks.h"
#include "kernels/greeks.h"
#include "kernels/put.h"
#include "kernels/normal.h"
#include "kernels/price.h"
#include "simd/lane_forms.h"
#include "test_support.h"
#include "zelquant.h"

namespace {

namespace ad = zq::kernel::array_detail;
using zq::lanes::Form;

// The suite's name, apart in the build with bsc's groups as the WebAssembly
// module has them (batch_redo_test, ZQ_REDO_GROUPS).
#if ZQ_REDO_GROUPS
#define ZQ_SUITE ArrayRedoKernel
#else
#define ZQ_SUITE ArrayKernel
#endif
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Market-like values, then (unless market_only) anything: random bit
// patterns and special values.
std::vector<double> arguments(std::mt19937_64& rng, std::size_t n, double lo, double hi,
                              bool market_only) {
  static const double kSpecial[] = {0.0, -0.0, kInf, -kInf, kNaN, 5e-324, 1e-300, 1e300, -1.0};
  std::uniform_real_distribution<double> market(lo, hi);
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    switch (market_only ? 2 : rng() % 8) {
      case 0: v[i] = zqtest::from_bits(rng()); break;
      case 1: v[i] = kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])]; break;
      default: v[i] = market(rng);
    }
  }
  return v;
}

// n arguments of each of bsc's five and of the normal functions' x; with
// market_only, near the money, where a pricing raises no flag but inexact.
struct Arguments {
  std::vector<double> S, K, T, r, sigma, x;
  Arguments(std::size_t n, std::uint64_t seed, bool market_only = false) {
    std::mt19937_64 rng(seed);
    const bool m = market_only;
    S = arguments(rng, n, m ? 80.0 : 1.0, m ? 120.0 : 200.0, m);
    K = arguments(rng, n, m ? 80.0 : 1.0, m ? 120.0 : 200.0, m);
    T = arguments(rng, n, m ? 0.1 : 0.0, 5.0, m);
    r = arguments(rng, n, m ? 0.01 : -0.05, 0.2, m);
    sigma = arguments(rng, n, m ? 0.1 : 0.0, 1.5, m);
    x = arguments(rng, n, m ? -5.0 : -12.0, m ? 5.0 : 12.0, m);
  }
};

// The five Greeks of one element, as an array.
std::array<double, 5> greeks_of(const double* const* in, std::size_t i, bool put) {
  const zq::kernel::Greeks<double> g =
      zq::kernel::greeks(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i], put);
  return {g.delta, g.gamma, g.vega, g.theta, g.rho};
}
constexpr const char* kGreekNames[] = {"delta", "gamma", "vega", "theta", "rho"};

// A lane form of the array kernels, or (chosen) the one each call
// picks.
struct Variant {
  const char* name;
  Form form;
  bool chosen;
};
const Variant kVariants[] = {
    {"pairs", Form::kPairs, false},
    {"avx2", Form::kAvx2, false},
    {"avx512", Form::kAvx512, false},
    {"chosen", Form::kPairs, true},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

template <class F, typename Out>
void run(const Variant& v, const double* const* in, Out out, std::size_t n) {
  if (v.chosen) {
    ad::run_widest<F>(in, out, n);
  } else {
    ad::run_on<F>(v.form, in, out, n);
  }
}

class ZQ_SUITE : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    if (!GetParam().chosen && !zq::lanes::runs(GetParam().form)) {
      GTEST_SKIP() << GetParam().name << ": not in this build, or the processor lacks it";
    }
  }
};

// Lengths around every group size (8 on pairs, 16 on AVX2, 32 on AVX-512)
// and the smaller groups that price what is left after the whole ones (one
// to four vectors, and narrower lanes below half a vector): none, a tail
// alone, whole groups, both.
const std::size_t kLengths[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,  15, 16, 17,  23,
                                24, 25, 31, 32, 33, 56, 63, 64, 65, 100, 16 * 500 + 3};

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
  run<zq::kernel::BscArray>(v, in, out.data(), n);
  for (std::size_t i = 0; i < n; ++i) expect("bsc", i, bsc(S[i], K[i], T[i], r[i], sigma[i]));
  const double* xs = x.data();
  run<zq::kernel::PdfNArray>(v, &xs, out.data(), n);
  for (std::size_t i = 0; i < n; ++i) expect("pdfN", i, pdfN(x[i]));
  run<zq::kernel::CdfNSimpleArray>(v, &xs, out.data(), n);
  for (std::size_t i = 0; i < n; ++i) expect("cdfN_simple", i, cdfN_simple(x[i]));
  run<zq::kernel::BspArray>(v, in, out.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    expect("bsp", i, zq::kernel::bsp(S[i], K[i], T[i], r[i], sigma[i]));
  }
  EXPECT_EQ(out[n], 1234.5) << "written past the end, n = " << n;
  for (const bool put : {false, true}) {
    std::vector<double> g[5];
    double* to[5];
    for (int k = 0; k < 5; ++k) g[k].assign(n + 1, 1234.5), to[k] = g[k].data();
    if (put) {
      run<zq::kernel::GreeksArray<true>>(v, in, to, n);
    } else {
      run<zq::kernel::GreeksArray<false>>(v, in, to, n);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::array<double, 5> want = greeks_of(in, i, put);
      for (int k = 0; k < 5; ++k) {
        if (!zqtest::same(g[k][i], want[static_cast<std::size_t>(k)])) {
          ADD_FAILURE() << (put ? "put " : "call ") << kGreekNames[k] << " element " << i << " of "
                        << n << ": kernel " << zqtest::hex(g[k][i]) << ", scalar "
                        << zqtest::hex(want[static_cast<std::size_t>(k)]);
          ++bad;
        }
      }
    }
    for (int k = 0; k < 5; ++k) EXPECT_EQ(g[k][n], 1234.5) << kGreekNames[k] << " past the end";
  }
  return bad;
}

TEST_P(ZQ_SUITE, EveryElementIsTheExportInEveryRoundingMode) {
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    for (const std::size_t n : kLengths) {
      ASSERT_EQ(std::fesetround(mode), 0);
      const std::size_t bad = check(GetParam(), n, 20261214 + n + static_cast<std::uint64_t>(mode));
      std::fesetround(FE_TONEAREST);
      EXPECT_EQ(bad, 0u) << "n = " << n << ", rounding mode " << mode;
    }
  }
}

// An output that is one of the inputs' own arrays, each in turn.
TEST_P(ZQ_SUITE, OutputMayBeAnInput) {
  for (const std::size_t n : kLengths) {
    const Arguments a(n, 77 + n);
    for (int k = 0; k < 5; ++k) {
      std::vector<double> args[] = {a.S, a.K, a.T, a.r, a.sigma};
      const double* in[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                            args[4].data()};
      run<zq::kernel::BscArray>(GetParam(), in, args[k].data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(zqtest::same(args[k][i], bsc(a.S[i], a.K[i], a.T[i], a.r[i], a.sigma[i])))
            << "n = " << n << ", output on argument " << k << ", element " << i;
      }
    }
    // The put's Greeks, each output on an argument in turn (the others
    // apart).
    for (int k = 0; k < 5; ++k) {
      std::vector<double> args[] = {a.S, a.K, a.T, a.r, a.sigma};
      const double* in[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                            args[4].data()};
      std::vector<double> g[5];
      double* to[5];
      for (int j = 0; j < 5; ++j) g[j].resize(n), to[j] = g[j].data();
      to[(k + 2) % 5] = args[k].data();
      run<zq::kernel::GreeksArray<true>>(GetParam(), in, to, n);
      const double* orig[] = {a.S.data(), a.K.data(), a.T.data(), a.r.data(), a.sigma.data()};
      for (std::size_t i = 0; i < n; ++i) {
        const std::array<double, 5> want = greeks_of(orig, i, true);
        for (int j = 0; j < 5; ++j) {
          ASSERT_TRUE(zqtest::same(to[j][i], want[static_cast<std::size_t>(j)]))
              << "n = " << n << ", " << kGreekNames[j] << " on argument " << k << ", element " << i;
        }
      }
    }
    std::vector<double> x = a.x;
    const double* xs = x.data();
    run<zq::kernel::CdfNSimpleArray>(GetParam(), &xs, x.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(zqtest::same(x[i], cdfN_simple(a.x[i]))) << "n = " << n << ", element " << i;
    }
  }
}

#if !ZQ_REDO_GROUPS
// The exception flags other than inexact, which every pricing raises.
constexpr int kFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

// The flags an array kernel raises, and those its elements raise priced one
// by one (the scalar kernels, as the exports run them, without the
// exports' restoring of the environment).
struct Raised {
  int array, elements;
};

// All five through memory the compiler must write, so that none is left
// uncomputed; the delta.
double kept(const std::array<double, 5>& g) {
  for (const double x : g) {
    volatile double sink = x;
    static_cast<void>(sink);
  }
  return g[0];
}
template <class F, typename One>
Raised raised(const Variant& v, const double* const* in, std::size_t n, One one) {
  std::vector<double> out[F::kOut];
  double* to[F::kOut];
  for (int k = 0; k < F::kOut; ++k) out[k].resize(n), to[k] = out[k].data();
  std::feclearexcept(FE_ALL_EXCEPT);
  run<F>(v, in, to, n);
  const int array = std::fetestexcept(kFlags);
  std::feclearexcept(FE_ALL_EXCEPT);
  for (std::size_t i = 0; i < n; ++i) {
    volatile double sink = one(i);
    static_cast<void>(sink);
  }
  const int elements = std::fetestexcept(kFlags);
  std::feclearexcept(FE_ALL_EXCEPT);
  return {array, elements};
}

// No lane raises a flag that its element's own pricing does not: the lanes
// past the last element of a smaller group price that element again, never
// whatever lies beside it. Market arguments (no flag but inexact) show a
// lane on anything else; random and special ones, a flag of the wrong kind.
TEST_P(ZQ_SUITE, RaisesOnlyTheFlagsOfItsElements) {
  for (const bool market_only : {true, false}) {
    for (const std::size_t n : kLengths) {
      const Arguments a(n, 99 + n, market_only);
      const double* in[] = {a.S.data(), a.K.data(), a.T.data(), a.r.data(), a.sigma.data()};
      const double* xs = a.x.data();
      const Raised b = raised<zq::kernel::BscArray>(GetParam(), in, n, [&a](std::size_t i) {
        return zq::kernel::bsc(a.S[i], a.K[i], a.T[i], a.r[i], a.sigma[i]);
      });
      const Raised p = raised<zq::kernel::PdfNArray>(
          GetParam(), &xs, n, [&a](std::size_t i) { return zq::kernel::pdfN(a.x[i]); });
      const Raised c = raised<zq::kernel::CdfNSimpleArray>(
          GetParam(), &xs, n, [&a](std::size_t i) { return zq::kernel::cdfN_simple(a.x[i]); });
      const Raised put = raised<zq::kernel::BspArray>(GetParam(), in, n, [&a](std::size_t i) {
        return zq::kernel::bsp(a.S[i], a.K[i], a.T[i], a.r[i], a.sigma[i]);
      });
      const Raised gc = raised<zq::kernel::GreeksArray<false>>(
          GetParam(), in, n, [&in](std::size_t i) { return kept(greeks_of(in, i, false)); });
      const Raised gp = raised<zq::kernel::GreeksArray<true>>(
          GetParam(), in, n, [&in](std::size_t i) { return kept(greeks_of(in, i, true)); });
      for (const Raised& f : {b, p, c, put, gc, gp}) {
        EXPECT_EQ(f.array & ~f.elements, 0)
            << "n = " << n << (market_only ? ", market arguments" : ", any arguments")
            << ": flags " << f.array << " where the elements raise " << f.elements;
      }
      if (market_only) {
        EXPECT_EQ(b.array | put.array | gc.array | gp.array, 0) << "n = " << n;
      }
    }
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Variants, ZQ_SUITE, ::testing::ValuesIn(kVariants),
                         [](const auto& variant) { return std::string(variant.param.name); });

}  // namespace
