// SPDX-License-Identifier: MIT
// zelquant_ext loaded by name, as a host loads it: every entry point reaches
// its kernel with its arguments in their places (each array element is the
// scalar function of its own arguments, bit for bit), writes only its
// outputs, refuses NULL pointers, and leaves the caller's rounding mode and
// errno as found. The kernels themselves are proven by batch_test and
// implied_vol_test; here, what the library's entry points add.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "kernels/greeks.h"
#include "kernels/implied_vol.h"
#include "kernels/put.h"
#include "loaded_library.h"
#include "test_support.h"
#include "zelquant_ext.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kUntouched = 1234.5;

// n option quotes, market-like with some special values among them; x the
// normal functions' argument.
struct Quotes {
  std::vector<double> S, K, T, r, sigma, x;
  explicit Quotes(std::size_t n, std::uint64_t seed = 31) {
    std::mt19937_64 rng(seed);
    const double special[] = {0.0, -0.0, kInf, kNaN, 1e-300, 1e300, -1.0};
    const auto fill = [&](std::vector<double>& v, double lo, double hi) {
      std::uniform_real_distribution<double> market(lo, hi);
      v.resize(n);
      for (double& e : v) e = rng() % 16 == 0 ? special[rng() % 7] : market(rng);
    };
    fill(S, 1.0, 200.0);
    fill(K, 1.0, 200.0);
    fill(T, 0.0, 5.0);
    fill(r, -0.05, 0.2);
    fill(sigma, 0.0, 1.5);
    fill(x, -12.0, 12.0);
  }
};

class Ext : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zqtest::ext().loaded()) << "zelquant_ext not found by name";
  }
};

// Outputs of n elements and one more, which no call may write.
struct Outputs {
  std::vector<double> v;
  explicit Outputs(std::size_t n) : v(n + 1, kUntouched) {}
  double* data() { return v.data(); }
  double past_end() const { return v.back(); }
};

// Lengths: none, fewer than a group, groups and a tail, many groups.
const std::size_t kLengths[] = {0, 1, 7, 17, 1003};

TEST_F(Ext, ArrayElementsAreTheScalarFunctions) {
  for (const std::size_t n : kLengths) {
    const Quotes q(n, n);
    Outputs pdf(n), cdf(n), call(n);
    EXPECT_EQ(ZQ_EXT(pdfN_array)(q.x.data(), pdf.data(), n), 0);
    EXPECT_EQ(ZQ_EXT(cdfN_simple_array)(q.x.data(), cdf.data(), n), 0);
    EXPECT_EQ(ZQ_EXT(bsc_array)(q.S.data(), q.K.data(), q.T.data(), q.r.data(), q.sigma.data(),
                                call.data(), n), 0);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(zqtest::same(pdf.v[i], pdfN(q.x[i]))) << "pdfN " << i << " of " << n;
      EXPECT_TRUE(zqtest::same(cdf.v[i], cdfN_simple(q.x[i]))) << "cdfN_simple " << i;
      EXPECT_TRUE(zqtest::same(call.v[i], bsc(q.S[i], q.K[i], q.T[i], q.r[i], q.sigma[i])))
          << "bsc " << i << " of " << n;
    }
    EXPECT_EQ(pdf.past_end(), kUntouched);
    EXPECT_EQ(cdf.past_end(), kUntouched);
    EXPECT_EQ(call.past_end(), kUntouched);
  }
}

// The kernel's Greeks as the header's struct.
zelquant_greeks kernel_greeks(bool put, double S, double K, double T, double r, double sigma) {
  const zq::kernel::Greeks<double> g = zq::kernel::greeks(S, K, T, r, sigma, put);
  return {g.delta, g.gamma, g.vega, g.theta, g.rho};
}

bool same_greeks(const zelquant_greeks& a, const zelquant_greeks& b) {
  return zqtest::same(a.delta, b.delta) && zqtest::same(a.gamma, b.gamma) &&
         zqtest::same(a.vega, b.vega) && zqtest::same(a.theta, b.theta) &&
         zqtest::same(a.rho, b.rho);
}

// Puts and Greeks: the scalar entry points are the kernels, each element of
// an array the scalar entry point of its arguments (pairs and the odd last
// element alike).
TEST_F(Ext, PutsAndGreeksScalarAndArray) {
  for (const std::size_t n : kLengths) {
    const Quotes q(n, 100 + n);
    Outputs put(n);
    Outputs call_g[5] = {Outputs(n), Outputs(n), Outputs(n), Outputs(n), Outputs(n)};
    Outputs put_g[5] = {Outputs(n), Outputs(n), Outputs(n), Outputs(n), Outputs(n)};
    const double* in[5] = {q.S.data(), q.K.data(), q.T.data(), q.r.data(), q.sigma.data()};
    EXPECT_EQ(ZQ_EXT(bsp_array)(in[0], in[1], in[2], in[3], in[4], put.data(), n), 0);
    EXPECT_EQ(ZQ_EXT(bsc_greeks_array)(in[0], in[1], in[2], in[3], in[4], call_g[0].data(),
                                       call_g[1].data(), call_g[2].data(), call_g[3].data(),
                                       call_g[4].data(), n), 0);
    EXPECT_EQ(ZQ_EXT(bsp_greeks_array)(in[0], in[1], in[2], in[3], in[4], put_g[0].data(),
                                       put_g[1].data(), put_g[2].data(), put_g[3].data(),
                                       put_g[4].data(), n), 0);
    for (std::size_t i = 0; i < n; ++i) {
      const double a[5] = {q.S[i], q.K[i], q.T[i], q.r[i], q.sigma[i]};
      const double p = ZQ_EXT(bsp)(a[0], a[1], a[2], a[3], a[4]);
      EXPECT_TRUE(zqtest::same(p, zq::kernel::bsp(a[0], a[1], a[2], a[3], a[4]))) << i;
      EXPECT_TRUE(zqtest::same(put.v[i], p)) << "bsp " << i << " of " << n;
      for (const bool is_put : {false, true}) {
        zelquant_greeks g{};
        (is_put ? ZQ_EXT(bsp_greeks) : ZQ_EXT(bsc_greeks))(a[0], a[1], a[2], a[3], a[4], &g);
        EXPECT_TRUE(same_greeks(g, kernel_greeks(is_put, a[0], a[1], a[2], a[3], a[4])))
            << (is_put ? "put " : "call ") << i;
        const Outputs* o = is_put ? put_g : call_g;
        const zelquant_greeks from_array = {o[0].v[i], o[1].v[i], o[2].v[i], o[3].v[i], o[4].v[i]};
        EXPECT_TRUE(same_greeks(from_array, g)) << (is_put ? "put " : "call ") << i << " of " << n;
      }
    }
    EXPECT_EQ(put.past_end(), kUntouched);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(call_g[k].past_end(), kUntouched);
      EXPECT_EQ(put_g[k].past_end(), kUntouched);
    }
  }
}

// A Greek's output NULL skips it (over more elements than the chunks its
// skipped Greeks are computed in); all five NULL is refused; a NULL struct
// pointer writes nothing.
TEST_F(Ext, GreeksOutputsMayBeLeftOut) {
  const std::size_t n = 301;
  const Quotes q(n, 9);
  const double* in[5] = {q.S.data(), q.K.data(), q.T.data(), q.r.data(), q.sigma.data()};
  Outputs all[5] = {Outputs(n), Outputs(n), Outputs(n), Outputs(n), Outputs(n)};
  ZQ_EXT(bsp_greeks_array)(in[0], in[1], in[2], in[3], in[4], all[0].data(), all[1].data(),
                           all[2].data(), all[3].data(), all[4].data(), n);
  for (int k = 0; k < 5; ++k) {
    Outputs one(n);
    double* out[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    out[k] = one.data();
    EXPECT_EQ(ZQ_EXT(bsp_greeks_array)(in[0], in[1], in[2], in[3], in[4], out[0], out[1], out[2],
                                       out[3], out[4], n), 0);
    for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(zqtest::same(one.v[i], all[k].v[i])) << k;
  }
  EXPECT_EQ(ZQ_EXT(bsc_greeks_array)(in[0], in[1], in[2], in[3], in[4], nullptr, nullptr,
                                     nullptr, nullptr, nullptr, n), -1);
  EXPECT_EQ(ZQ_EXT(bsc_greeks_array)(in[0], nullptr, in[2], in[3], in[4], all[0].data(), nullptr,
                                     nullptr, nullptr, nullptr, n), -1);
  EXPECT_EQ(ZQ_EXT(bsp_array)(in[0], in[1], nullptr, in[3], in[4], all[0].data(), n), -1);
  ZQ_EXT(bsc_greeks)(100, 100, 1, 0.05, 0.2, nullptr);
}

TEST_F(Ext, ArrayOutputMayBeAnInput) {
  const std::size_t n = 37;
  Quotes q(n);
  std::vector<double> want(n), want_cdf(n);
  for (std::size_t i = 0; i < n; ++i) {
    want[i] = bsc(q.S[i], q.K[i], q.T[i], q.r[i], q.sigma[i]);
    want_cdf[i] = cdfN_simple(q.x[i]);
  }
  ZQ_EXT(bsc_array)(q.S.data(), q.K.data(), q.T.data(), q.r.data(), q.sigma.data(), q.sigma.data(), n);
  ZQ_EXT(cdfN_simple_array)(q.x.data(), q.x.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_TRUE(zqtest::same(q.sigma[i], want[i])) << i;
    EXPECT_TRUE(zqtest::same(q.x[i], want_cdf[i])) << i;
  }
}

// Every pointer an array function needs, NULL in turn: -1, nothing written.
// With n = 0 nothing is read, so NULL is fine.
TEST_F(Ext, ArrayFunctionsRefuseNullPointers) {
  const std::size_t n = 3;
  const Quotes q(n);
  Outputs out(n);
  std::vector<int32_t> why(n, 77);
  const double* in[6] = {q.S.data(), q.K.data(), q.T.data(), q.r.data(), q.sigma.data(), q.x.data()};
  for (int missing = 0; missing <= 6; ++missing) {
    const double* a[6];
    for (int k = 0; k < 6; ++k) a[k] = k == missing ? nullptr : in[k];
    double* o = missing == 6 ? nullptr : out.data();
    EXPECT_EQ(ZQ_EXT(bsc_array)(a[0], a[1], a[2], a[3], a[4], o, n), missing == 5 ? 0 : -1)
        << missing;
    EXPECT_EQ(ZQ_EXT(implied_vol_array)(a[5], a[0], a[1], a[2], a[3], o, why.data(), n),
              missing == 4 ? 0 : -1) << missing;
    if (missing == 5 || missing == 6) {
      EXPECT_EQ(ZQ_EXT(pdfN_array)(a[5], o, n), -1);
      EXPECT_EQ(ZQ_EXT(cdfN_simple_array)(a[5], o, n), -1);
    }
    if (missing != 4 && missing != 5) {
      for (const double v : out.v) EXPECT_EQ(v, kUntouched) << "written with pointer " << missing;
      for (const int32_t w : why) EXPECT_EQ(w, 77);
    }
    std::fill(out.v.begin(), out.v.end(), kUntouched);
    std::fill(why.begin(), why.end(), 77);
  }
  EXPECT_EQ(ZQ_EXT(bsc_array)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(ZQ_EXT(pdfN_array)(nullptr, nullptr, 0), 0);
  EXPECT_EQ(ZQ_EXT(implied_vol_array)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            0);
}

// Round trips on a grid (kGrid cases), then a price for each reason there is
// no answer, and 0 at an intrinsic value of 0.
constexpr std::size_t kGrid = 45;
struct IvCase {
  double price, S, K, T, r;
};
std::vector<IvCase> implied_vol_cases() {
  std::vector<IvCase> cases;
  for (const double K : {50.0, 95.0, 100.0, 130.0, 200.0}) {
    for (const double T : {0.01, 1.0, 5.0}) {
      for (const double sigma : {0.05, 0.3, 1.2}) {
        cases.push_back({bsc(100.0, K, T, 0.03, sigma), 100.0, K, T, 0.03});
      }
    }
  }
  const IvCase refused[] = {
      {kNaN, 100, 100, 1, 0.05},  {10, -1, 100, 1, 0.05}, {10, 100, 100, kInf, 0.05},
      {1.0, 100, 50, 1, 0.05},    {100, 100, 100, 1, 0.05}, {0.0, 100, 200, 1, 0.05},
  };
  cases.insert(cases.end(), std::begin(refused), std::end(refused));
  return cases;
}

TEST_F(Ext, ImpliedVolIsTheSolverScalarAndArray) {
  const std::vector<IvCase> cases = implied_vol_cases();
  const std::size_t n = cases.size();
  std::vector<double> price(n), S(n), K(n), T(n), r(n), sigma(n);
  std::vector<int32_t> why(n, 77);
  for (std::size_t i = 0; i < n; ++i) {
    price[i] = cases[i].price, S[i] = cases[i].S, K[i] = cases[i].K, T[i] = cases[i].T,
    r[i] = cases[i].r;
  }
  ASSERT_EQ(ZQ_EXT(implied_vol_array)(price.data(), S.data(), K.data(), T.data(), r.data(),
                                      sigma.data(), why.data(), n), 0);
  std::vector<double> without_why(n);
  ASSERT_EQ(ZQ_EXT(implied_vol_array)(price.data(), S.data(), K.data(), T.data(), r.data(),
                                      without_why.data(), nullptr, n), 0);
  for (std::size_t i = 0; i < n; ++i) {
    const zq::kernel::ImpliedVol want = zq::kernel::implied_vol(price[i], S[i], K[i], T[i], r[i]);
    int32_t scalar_why = 77;
    const double scalar = ZQ_EXT(implied_vol)(price[i], S[i], K[i], T[i], r[i], &scalar_why);
    EXPECT_TRUE(zqtest::same(scalar, want.sigma)) << i;
    EXPECT_EQ(scalar_why, static_cast<int32_t>(want.why)) << i;
    EXPECT_TRUE(zqtest::same(ZQ_EXT(implied_vol)(price[i], S[i], K[i], T[i], r[i], nullptr),
                             want.sigma)) << i;
    EXPECT_TRUE(zqtest::same(sigma[i], want.sigma)) << i;
    EXPECT_TRUE(zqtest::same(without_why[i], want.sigma)) << i;
    EXPECT_EQ(why[i], static_cast<int32_t>(want.why)) << i;
    if (i < kGrid) {
      EXPECT_EQ(why[i], ZELQUANT_IV_FOUND) << "round trip " << i;
    }
  }
  // Every reason the header names is given by some case.
  for (const int32_t reason : {ZELQUANT_IV_NAN_ARGUMENT, ZELQUANT_IV_OUTSIDE_DOMAIN,
                               ZELQUANT_IV_BELOW_INTRINSIC, ZELQUANT_IV_AT_OR_ABOVE_SPOT}) {
    EXPECT_NE(std::find(why.begin(), why.end(), reason), why.end()) << reason;
  }
}

// Each entry point in each rounding mode: the kernel's result in that mode
// (compiled into this test), the mode and errno as the caller left them.
TEST_F(Ext, CallersRoundingModeAndErrnoAreKept) {
  const std::size_t n = 19;
  const Quotes q(n, 5);
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    errno = 4242;
    Outputs call(n), cdf(n);
    ZQ_EXT(bsc_array)(q.S.data(), q.K.data(), q.T.data(), q.r.data(), q.sigma.data(), call.data(), n);
    ZQ_EXT(cdfN_simple_array)(q.x.data(), cdf.data(), n);
    int32_t why = 0;
    const double iv = ZQ_EXT(implied_vol)(5.0, 100.0, 105.0, 0.5, 0.02, &why);
    const int errno_after = errno;
    const int mode_after = std::fegetround();
    std::vector<double> want(n), want_cdf(n);
    for (std::size_t i = 0; i < n; ++i) {
      want[i] = zq::kernel::bsc(q.S[i], q.K[i], q.T[i], q.r[i], q.sigma[i]);
      want_cdf[i] = zq::kernel::cdfN_simple(q.x[i]);
    }
    const double want_iv = zq::kernel::implied_vol(5.0, 100.0, 105.0, 0.5, 0.02).sigma;
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(errno_after, 4242) << mode;
    EXPECT_EQ(mode_after, mode);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(zqtest::same(call.v[i], want[i])) << "bsc " << i << " in mode " << mode;
      EXPECT_TRUE(zqtest::same(cdf.v[i], want_cdf[i])) << "cdfN_simple " << i << " in mode " << mode;
    }
    EXPECT_TRUE(zqtest::same(iv, want_iv)) << mode;
  }
}

#if defined(_WIN32)
// The DLL's ordinals are zelquant_ext.def's, in its order, and there is no
// export past them (ZQ_EXT_EXPORTS: the .def's names, from CMake).
TEST_F(Ext, OrdinalsAreTheExportListsOrder) {
  const char* const names[] = {ZQ_EXT_EXPORTS};
  WORD ordinal = 1;
  for (const char* name : names) {
    void* by_name = zqtest::ext().address(name);
    ASSERT_NE(by_name, nullptr) << name;
    EXPECT_EQ(zqtest::ext().address(MAKEINTRESOURCEA(ordinal)), by_name) << name;
    ++ordinal;
  }
  EXPECT_EQ(zqtest::ext().address(MAKEINTRESOURCEA(ordinal)), nullptr) << "an export past the list";
  for (const char* absent : {"bsc", "pdfN", "_bsc_array@28", "DllMainCRTStartup"}) {
    EXPECT_EQ(zqtest::ext().address(absent), nullptr) << absent;
  }
}
#endif

}  // namespace
