// SPDX-License-Identifier: MIT
// Times one lane form of bsc_testsum with the library's own exp and log
// (pairs, avx2 or avx512, simd/lane_forms.h), called directly, as
// testsum_timer.c times the library's export: the median over `calls` calls of 20000 + 1
// passes, strikes 10 % and 5 % away on either side in turn. Built with the
// kernels' flags as the library builds them, with the stand-in exp and log
// (libm.h), and with the module's pair forms (bench/CMakeLists.txt), for
// bench/floor.sh.
//
//   testsum_variant_timer <pairs|avx2|avx512> [calls]
//
// Prints one line: the median time per pricing in ns, and the bits of the
// first call's sum; exits with 3 if the processor lacks the variant.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernels/testsum.h"
#include "simd/lane_forms.h"

#if !defined(ZQ_OWN_LIBM)
#error "built with ZQ_OWN_LIBM"
#endif

namespace {

// The lane form to time, if this processor and build run it.
bool form_named(const char* name, zq::lanes::Form& form) {
  for (const zq::lanes::Form f : zq::lanes::kForms) {
    if (std::strcmp(name, zq::lanes::name(f)) == 0 && zq::lanes::runs(f)) {
      form = f;
      return true;
    }
  }
  return false;
}

double call(zq::lanes::Form f, double K) {
  return zq::kernel::bsc_testsum_part_on(f, 100.0, K, 1.0, 0.05, 0.2, 20000, 0, 20001, 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s pairs|avx2|avx512 [calls]\n", argv[0]);
    return 2;
  }
  zq::lanes::Form f{};
  if (!form_named(argv[1], f)) {
    std::fprintf(stderr, "%s: not on this processor or in this build\n", argv[1]);
    return 3;
  }
  constexpr int kPasses = 20000;
  int calls = argc > 2 ? std::atoi(argv[2]) : 21;
  if (calls < 1 || calls > 101) calls = 21;
  static const double strikes[] = {90.0, 95.0, 105.0, 110.0};
  const double first = call(f, 110.0);
  std::vector<double> per_pricing;
  for (int c = 0; c < calls; ++c) {
    const auto t0 = std::chrono::steady_clock::now();
    volatile double sink = call(f, strikes[c % 4]);
    const auto t1 = std::chrono::steady_clock::now();
    static_cast<void>(sink);
    per_pricing.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / (kPasses + 1));
  }
  std::sort(per_pricing.begin(), per_pricing.end());
  std::uint64_t bits;
  std::memcpy(&bits, &first, sizeof bits);
  std::printf("%.3f %016llx\n", per_pricing[static_cast<std::size_t>(calls / 2)],
              static_cast<unsigned long long>(bits));
  return 0;
}
