// SPDX-License-Identifier: MIT
// The processor features the wider kernels are chosen by: read the same way
// by every thread, consistent, and on Linux what the kernel reports; and the
// lane forms chosen from them (simd/lane_forms.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simd/isa.h"
#include "simd/lane_forms.h"

namespace {

using zq::cpu::features;

TEST(CpuFeatures, ReadOnceTheSameInEveryThread) {
  zq::cpu::detail::g_features.store(0, std::memory_order_relaxed);
  std::vector<std::uint32_t> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = features(); });
  }
  for (std::thread& t : threads) t.join();
  for (std::uint32_t f : seen) {
    EXPECT_EQ(f, zq::cpu::detail::read_features());
    EXPECT_NE(f & zq::cpu::kRead, 0u);
  }
  // AVX-512 code is only chosen where the AVX2 code could run too.
  if ((features() & zq::cpu::kAvx512) != 0) {
    EXPECT_NE(features() & zq::cpu::kAvx2Fma, 0u);
  }
}

// has() gives the processor's answer on the first call, before the word is
// read, and on every call after.
TEST(CpuFeatures, HasAnswersBeforeAndAfterTheWordIsRead) {
  for (zq::cpu::Feature f : {zq::cpu::kAvx2Fma, zq::cpu::kAvx512}) {
    const bool want = (zq::cpu::detail::read_features() & f) != 0;
    zq::cpu::detail::g_features.store(0, std::memory_order_relaxed);
    EXPECT_EQ(zq::cpu::has(f), want);
    EXPECT_EQ(zq::cpu::has(f), want);
  }
}

using zq::lanes::Form;

// A kernel that reports the lanes it was run on.
struct LaneCount {
  template <typename V>
  static void run(int* lanes) noexcept {
    *lanes = zq::kLanes<V>;
  }
};

int lanes_of(Form f) { return f == Form::kPairs ? 2 : f == Form::kAvx2 ? 4 : 8; }

// Each form that runs takes the kernel on its own lanes; the widest that
// runs is chosen, and no form runs that the build lacks or that needs more
// than the processor has.
TEST(LaneForms, EachFormRunsOnItsLanesAndTheWidestIsChosen) {
  Form widest = Form::kPairs;
  for (const Form f : zq::lanes::kForms) {
    if (!zq::lanes::runs(f)) continue;
    widest = f;
    int lanes = 0;
    zq::lanes::run_on<LaneCount>(f, &lanes);
    EXPECT_EQ(lanes, lanes_of(f)) << zq::lanes::name(f);
    EXPECT_TRUE(zq::lanes::built(f)) << zq::lanes::name(f);
  }
  EXPECT_EQ(zq::lanes::widest(), widest);
  int lanes = 0;
  zq::lanes::run<LaneCount>(&lanes);
  EXPECT_EQ(lanes, lanes_of(widest));
  EXPECT_TRUE(zq::lanes::runs(Form::kPairs));
  EXPECT_EQ(zq::lanes::runs(Form::kAvx2),
            zq::lanes::built(Form::kAvx2) && zq::cpu::has(zq::cpu::kAvx2Fma));
  EXPECT_EQ(zq::lanes::runs(Form::kAvx512),
            zq::lanes::built(Form::kAvx512) && zq::cpu::has(zq::cpu::kAvx512));
}

// On an emulated processor (tests/CMakeLists.txt runs these tests under
// qemu-x86_64 with older models) the form chosen is the widest that model
// has: ZQ_EXPECTED_LANE_FORM names it.
TEST(LaneForms, ChosenOnTheProcessorModelRun) {
  const char* want = std::getenv("ZQ_EXPECTED_LANE_FORM");
  if (want == nullptr) GTEST_SKIP() << "not run under an emulated processor";
  EXPECT_STREQ(zq::lanes::name(zq::lanes::widest()), want);
}

#if defined(__linux__) && defined(ZQ_ISA_X86)
// /proc/cpuinfo lists what the kernel both detected and lets programs use.
std::set<std::string> kernel_flags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) == 0) {
      std::istringstream words(line.substr(line.find(':') + 1));
      std::set<std::string> flags;
      for (std::string w; words >> w;) flags.insert(w);
      return flags;
    }
  }
  return {};
}

TEST(CpuFeatures, AgreeWithTheKernel) {
  const std::set<std::string> flags = kernel_flags();
  if (flags.empty()) GTEST_SKIP() << "no flags line in /proc/cpuinfo";
  const auto has = [&flags](const char* f) { return flags.count(f) != 0; };
  EXPECT_EQ(zq::cpu::has(zq::cpu::kAvx2Fma), has("avx") && has("avx2") && has("fma"));
  EXPECT_EQ(zq::cpu::has(zq::cpu::kAvx512),
            has("avx2") && has("fma") && has("avx512f") && has("avx512dq") && has("avx512vl"));
}
#endif

}  // namespace
