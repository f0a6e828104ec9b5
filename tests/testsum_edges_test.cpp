// SPDX-License-Identifier: MIT
// bsc_testsum at the edges of the domain (the arguments of every case of
// tests/reference/edges.txt): the grouped passes and the passes made one at a
// time must each be bsc at strike q + K (q = 0 before the last pass, 1 on
// it), for every pass count around the group boundaries and in every
// rounding mode.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <vector>

#include "test_support.h"
#include "zelquant.h"

namespace {

using zqtest::hex;

// The pass count's quotient as a value the compiler cannot fold: 0.0 + K is
// not K for K = -0.0, and must be added as the library adds it.
volatile double q_zero = 0.0;
volatile double q_one = 1.0;

double running_sum(const zqtest::Edge& a, std::int32_t n) {
  double total = 0.0;
  for (std::int32_t i = 0; i < n; ++i) total = bsc(a.S, q_zero + a.K, a.T, a.r, a.sigma) + total;
  return bsc(a.S, q_one + a.K, a.T, a.r, a.sigma) + total;
}

const int kModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

class TestSumEdges : public ::testing::Test {
 protected:
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

// n from 0 past the third group boundary: every pass count is on one side or
// the other of a boundary, whatever the group size up to 32, and every
// width of the masked group after the whole ones.
TEST_F(TestSumEdges, EveryPassIsBscAtStrikeQPlusK) {
  const std::vector<zqtest::Edge> edges = zqtest::edge_arguments();
  for (int mode : kModes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const zqtest::Edge& a : edges) {
      for (std::int32_t n = 0; n <= 97; ++n) {
        const double got = bsc_testsum(a.S, a.K, a.T, a.r, a.sigma, n);
        const double want = running_sum(a, n);
        ASSERT_TRUE(zqtest::same(got, want))
            << a.what << ", n = " << n << ", rounding mode " << mode << ": got " << hex(got)
            << ", the running sum of bsc is " << hex(want);
      }
    }
  }
}

// The strike of the passes before the last is 0.0 + K: a strike of -0.0 is
// priced as +0.0 (worth the spot), not as -0.0 (S/K = -inf, NaN).
TEST_F(TestSumEdges, NegativeZeroStrikeIsPricedAtPositiveZero) {
  EXPECT_EQ(zqtest::bits(bsc_testsum(100, -0.0, 1, 0.05, 0.2, 8)),
            zqtest::bits(899.0487705754992));
}

}  // namespace
