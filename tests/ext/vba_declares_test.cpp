// SPDX-License-Identifier: MIT
// The VBA module's Declares against the real zelquant_ext.dll, under Wine:
// each function the module declares, called as VBA calls it (the pointer
// types and, on 32-bit, the argument bytes of vba_declares.h, made from the
// module's Declare lines), gives what the C header's call gives, and on
// 32-bit the DLL removes exactly the bytes VBA pushed (a Declare with a
// parameter too many or too few, or a Long where the DLL takes a pointer,
// leaves the stack off). Every declared function is called here.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <iterator>
#include <string>

#include "loaded_library.h"
#include "test_support.h"
#include "vba_declares.h"
#include "zelquant_ext.h"
#if !defined(_WIN64)
#include "windows/call_and_measure.h"
#endif

namespace {

// The pointer to the DLL's function name, typed as the module declares it.
#define ZQ_VBA(name) (::zqtest::ext().get<vba_##name##_fn>(#name))

// A row of options as a range of the worksheet gives them, S K T r sigma.
constexpr int kN = 5;
struct Row {
  double S[kN] = {100, 100, 100, 100, 100};
  double K[kN] = {80, 95, 100, 110, 150};
  double T[kN] = {0.5, 1, 1, 2, 0.25};
  double r[kN] = {0.05, 0.05, 0, 0.02, 0.05};
  double sigma[kN] = {0.2, 0.3, 0.25, 0.15, 0.6};
};

// The functions the tests below call, each as the module declares it.
const char* const kCalled[] = {"implied_vol", "bsc_array", "implied_vol_array", "bsp",
                               "bsc_greeks", "bsp_greeks", "bsp_array", "bsc_greeks_array",
                               "bsp_greeks_array"};

#if !defined(_WIN64)
// A call made by hand as VBA makes it: the argument bytes of the Declare,
// pushed; the stack pointer must come back where it was.
template <typename Pack, typename... Args>
void expect_callee_pops(const char* name, Pack pack, double* result, Args... args) {
  unsigned char block[128];
  const unsigned bytes = pack(block, args...);
  std::uint32_t status = 0;
  const int off = zq_call_and_measure(zqtest::ext().address(name), block, bytes, result, &status);
  EXPECT_EQ(off, 0) << name << ": the stack pointer is off by " << off << " after " << bytes
                    << " bytes of arguments";
}
#define ZQ_POPS(name, result, ...) expect_callee_pops(#name, vba_##name##_pack, result, __VA_ARGS__)
#else
#define ZQ_POPS(name, result, ...) (void)(result)
#endif

class VbaDeclares : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zqtest::ext().loaded()) << "zelquant_ext.dll not found"; }
};

TEST_F(VbaDeclares, ImpliedVolAsVbaCallsIt) {
  const Row row;
  for (int i = 0; i < kN; ++i) {
    const double price = bsc(row.S[i], row.K[i], row.T[i], row.r[i], row.sigma[i]);
    int32_t why_vba = 9, why_c = 9;
    const double got = ZQ_VBA(implied_vol)(price, row.S[i], row.K[i], row.T[i], row.r[i], &why_vba);
    const double want = ZQ_EXT(implied_vol)(price, row.S[i], row.K[i], row.T[i], row.r[i], &why_c);
    EXPECT_TRUE(zqtest::same(got, want)) << i;
    EXPECT_EQ(why_vba, why_c);
    double by_hand = 0;
    ZQ_POPS(implied_vol, &by_hand, price, row.S[i], row.K[i], row.T[i], row.r[i], &why_vba);
#if !defined(_WIN64)
    EXPECT_TRUE(zqtest::same(by_hand, want)) << i;
#endif
  }
}

TEST_F(VbaDeclares, ArraysAsVbaCallsThem) {
  Row row;
  double prices[kN], want[kN], sigma[kN], want_sigma[kN];
  int32_t why[kN], want_why[kN];
  const intptr_t n = kN;
  EXPECT_EQ(ZQ_VBA(bsc_array)(row.S, row.K, row.T, row.r, row.sigma, prices, n), 0);
  ZQ_EXT(bsc_array)(row.S, row.K, row.T, row.r, row.sigma, want, kN);
  for (int i = 0; i < kN; ++i) EXPECT_TRUE(zqtest::same(prices[i], want[i])) << i;
  EXPECT_EQ(ZQ_VBA(implied_vol_array)(prices, row.S, row.K, row.T, row.r, sigma, why, n), 0);
  ZQ_EXT(implied_vol_array)(prices, row.S, row.K, row.T, row.r, want_sigma, want_why, kN);
  for (int i = 0; i < kN; ++i) {
    EXPECT_TRUE(zqtest::same(sigma[i], want_sigma[i])) << i;
    EXPECT_EQ(why[i], want_why[i]) << i;
  }
  ZQ_POPS(bsc_array, nullptr, row.S, row.K, row.T, row.r, row.sigma, prices, n);
  ZQ_POPS(implied_vol_array, nullptr, prices, row.S, row.K, row.T, row.r, sigma, why, n);
}

TEST_F(VbaDeclares, PutsAndGreeksAsVbaCallsThem) {
  Row row;
  const intptr_t n = kN;
  for (int i = 0; i < kN; ++i) {
    const double args[5] = {row.S[i], row.K[i], row.T[i], row.r[i], row.sigma[i]};
    EXPECT_TRUE(zqtest::same(ZQ_VBA(bsp)(args[0], args[1], args[2], args[3], args[4]),
                             ZQ_EXT(bsp)(args[0], args[1], args[2], args[3], args[4]))) << i;
    double by_hand = 0;
    ZQ_POPS(bsp, &by_hand, args[0], args[1], args[2], args[3], args[4]);
    ZqGreeks g{};
    zelquant_greeks want{};
    ZQ_VBA(bsc_greeks)(args[0], args[1], args[2], args[3], args[4], &g);
    ZQ_EXT(bsc_greeks)(args[0], args[1], args[2], args[3], args[4], &want);
    EXPECT_EQ(std::memcmp(&g, &want, sizeof g), 0) << "call " << i;
    ZQ_VBA(bsp_greeks)(args[0], args[1], args[2], args[3], args[4], &g);
    ZQ_EXT(bsp_greeks)(args[0], args[1], args[2], args[3], args[4], &want);
    EXPECT_EQ(std::memcmp(&g, &want, sizeof g), 0) << "put " << i;
    ZQ_POPS(bsc_greeks, nullptr, args[0], args[1], args[2], args[3], args[4], &g);
    ZQ_POPS(bsp_greeks, nullptr, args[0], args[1], args[2], args[3], args[4], &g);
  }
  // The range functions' columns: five outputs of n each.
  double y[5][kN], want[5][kN];
  for (const bool put : {false, true}) {
    const auto vba = put ? ZQ_VBA(bsp_greeks_array) : ZQ_VBA(bsc_greeks_array);
    const auto c = put ? ZQ_EXT(bsp_greeks_array) : ZQ_EXT(bsc_greeks_array);
    EXPECT_EQ(vba(row.S, row.K, row.T, row.r, row.sigma, y[0], y[1], y[2], y[3], y[4], n), 0);
    c(row.S, row.K, row.T, row.r, row.sigma, want[0], want[1], want[2], want[3], want[4], kN);
    EXPECT_EQ(std::memcmp(y, want, sizeof y), 0) << (put ? "puts" : "calls");
  }
  EXPECT_EQ(ZQ_VBA(bsp_array)(row.S, row.K, row.T, row.r, row.sigma, y[0], n), 0);
  ZQ_EXT(bsp_array)(row.S, row.K, row.T, row.r, row.sigma, want[0], kN);
  EXPECT_EQ(std::memcmp(y[0], want[0], sizeof y[0]), 0);
  ZQ_POPS(bsp_array, nullptr, row.S, row.K, row.T, row.r, row.sigma, y[0], n);
  ZQ_POPS(bsc_greeks_array, nullptr, row.S, row.K, row.T, row.r, row.sigma, y[0], y[1], y[2], y[3],
          y[4], n);
  ZQ_POPS(bsp_greeks_array, nullptr, row.S, row.K, row.T, row.r, row.sigma, y[0], y[1], y[2], y[3],
          y[4], n);
}

// Every function the module declares is called above.
TEST(VbaModule, EveryDeclaredFunctionIsCalledHere) {
  const std::set<std::string> called(std::begin(kCalled), std::end(kCalled));
  for (const char* name : {VBA_DECLARED}) EXPECT_EQ(called.count(name), 1u) << name;
}

}  // namespace
