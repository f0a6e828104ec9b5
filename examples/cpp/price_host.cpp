// SPDX-License-Identifier: MIT
// zelquant_cpp_host: a C++ program linked against zelquant (the imported
// target zelquant::zelquant), calling the four functions directly.
#include <zelquant.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

struct Quote {
  double S, K, T, r, sigma;
};

constexpr Quote kQuotes[] = {
    {100, 100, 1, 0.05, 0.2}, {100, 101, 1, 0.05, 0.2}, {42, 40, 0.5, 0.1, 0.2},
    {50, 40, 0.5, 0.03, 0.3}, {100, 100, 1, 0, 0.2},    {10, 100, 1, 0.05, 0.2},
};

constexpr std::int32_t kPasses[] = {-1, 0, 1, 4, 10};

}  // namespace

int main(int argc, char** argv) {
  // The library is linked: the system's loader finds it before main runs (it
  // names the library it could not find), as for any linked program.
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0;
    if (!help) {
      std::fprintf(stderr, "zelquant_cpp_host: no arguments are taken, not '%s'\n", argv[1]);
    }
    std::fputs("usage: zelquant_cpp_host (no arguments): prices the reference calls\n",
               help ? stdout : stderr);
    return help ? 0 : 2;
  }
  std::printf("pdfN(1) = %.17g\n", pdfN(1.0));
  for (double x : {1.96, -1.96}) {
    std::printf("cdfN_simple(%g) = %.17g\n", x, cdfN_simple(x));
  }
  for (const Quote& q : kQuotes) {
    std::printf("bsc(%g, %g, %g, %g, %g) = %.17g\n", q.S, q.K, q.T, q.r, q.sigma,
                bsc(q.S, q.K, q.T, q.r, q.sigma));
  }
  for (std::int32_t n : kPasses) {
    std::printf("bsc_testsum(100, 100, 1, 0.05, 0.2, %d) = %.17g\n", static_cast<int>(n),
                bsc_testsum(100, 100, 1, 0.05, 0.2, n));
  }
  return 0;
}
