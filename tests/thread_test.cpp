// SPDX-License-Identifier: MIT
// Calls from many threads at once give exactly the single-thread results.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "test_support.h"
#include "zelquant.h"

namespace {

// Each i from 0 to 499 appends four results in a fixed order (pdfN, cdfN_simple, bsc,
// bsc_testsum), so every call yields the same 2000 values; i = 100 gives x = -5.3, S = 80, T =
// 0.25, r = 0.02, sigma = 0.25, n = 0.
std::vector<double> compute_all() {
  std::vector<double> out;
  for (int i = 0; i < 500; ++i) {
    const double x = -9.0 + 0.037 * i;
    const double S = 50.0 + 0.3 * i;
    out.push_back(pdfN(x));
    out.push_back(cdfN_simple(x));
    out.push_back(bsc(S, 100.0, 0.25 + 0.01 * (i % 50), 0.01 * (i % 7), 0.05 + 0.002 * i));
    out.push_back(bsc_testsum(S, 100.0, 1.0, 0.03, 0.25, i % 5));
  }
  return out;
}

std::size_t mismatches(const std::vector<double>& got, const std::vector<double>& expected) {
  // A size difference counts as one mismatch; only the common prefix is then compared element by
  // element.
  std::size_t bad = got.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
    bad += !zqtest::same(got[i], expected[i]);
  }
  return bad;
}

TEST(Threads, EightThreadsAtOnceMatchOneThread) {
  const std::vector<double> expected = compute_all();
  constexpr int kThreads = 8;
  std::vector<std::size_t> bad(kThreads, 0);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread spins until all eight have arrived, so their computations overlap instead of
      // running one after another.
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      for (int round = 0; round < 20; ++round) {
        // Each thread writes only its own slot, and the slots are read only after every join.
        bad[static_cast<std::size_t>(t)] += mismatches(compute_all(), expected);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(bad[static_cast<std::size_t>(t)], 0u) << "thread " << t;
  }
}

}  // namespace
