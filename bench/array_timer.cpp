// SPDX-License-Identifier: MIT
// The C array kernel (src/kernels/batch.h: zq::kernel::bsc_array, what the
// ufuncs and the WebAssembly array functions run) against the fast-math
// reference loop at eight lanes (fastmath_reference.cpp), per option, for
// arrays of each length given: random options as bench/python_bench.py's
// (S and K 50..150, T 0.05..3, r -0.02..0.1, sigma 0.05..0.8), each call on
// the next n options of a table of max(n, 4096), so that no two calls in a
// row see the same arguments. The two alternate in each of `rounds` rounds;
// each sample is enough calls for about 2^16 options (one call from n =
// 2^16 up).
//
//   array_timer ROUNDS N...
//
// Prints one line for each n: n, the median ns per option of the kernel and
// of the reference, and the median of the rounds' ratios. Built against the
// library's current kernels (zelquant_array_timer) and, for
// bench/arrays_compare.sh, against those of another commit.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "fastmath_reference.h"
#include "kernels/batch.h"

namespace {

struct Book {
  std::vector<double> S, K, T, r, sigma, out;
  explicit Book(std::size_t size) : S(size), K(size), T(size), r(size), sigma(size), out(size) {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> strike(50.0, 150.0), expiry(0.05, 3.0),
        rate(-0.02, 0.1), vol(0.05, 0.8);
    for (std::size_t i = 0; i < size; ++i) {
      S[i] = strike(rng);
      K[i] = strike(rng);
      T[i] = expiry(rng);
      r[i] = rate(rng);
      sigma[i] = vol(rng);
    }
  }
};

using Prices = void (*)(const double*, const double*, const double*, const double*, const double*,
                        double*, std::size_t);

void kernel(const double* S, const double* K, const double* T, const double* r,
            const double* sigma, double* out, std::size_t n) {
  zq::kernel::bsc_array(S, K, T, r, sigma, out, n);
}

// ns per option of `calls` calls of f on consecutive windows of n options.
double sample(Prices f, Book& b, std::size_t n, std::size_t calls) {
  const std::size_t windows = b.S.size() - n + 1;
  std::size_t at = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (std::size_t c = 0; c < calls; ++c) {
    f(b.S.data() + at, b.K.data() + at, b.T.data() + at, b.r.data() + at, b.sigma.data() + at,
      b.out.data() + at, n);
    at += n;
    if (at >= windows) at = 0;
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() /
         static_cast<double>(calls * n);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ROUNDS N...\n", argv[0]);
    return 2;
  }
  if (!__builtin_cpu_supports("avx512f")) {
    std::fprintf(stderr, "the reference runs at eight lanes: this processor lacks AVX-512\n");
    return 3;
  }
  const int rounds = std::atoi(argv[1]);
  for (int a = 2; a < argc; ++a) {
    const auto n = static_cast<std::size_t>(std::strtoull(argv[a], nullptr, 10));
    if (n == 0 || rounds < 1) return 2;
    Book book(std::max<std::size_t>(n, 4096));
    const std::size_t calls = std::max<std::size_t>(1, (std::size_t{1} << 16) / n);
    sample(kernel, book, n, calls);  // untimed: pages, caches, the branch predictors
    sample(zqbench::fastmath_prices_avx512_rows, book, n, calls);
    std::vector<double> ours, reference, ratio;
    for (int r = 0; r < rounds; ++r) {
      ours.push_back(sample(kernel, book, n, calls));
      reference.push_back(sample(zqbench::fastmath_prices_avx512_rows, book, n, calls));
      ratio.push_back(ours.back() / reference.back());
    }
    std::printf("%zu %.3f %.3f %.3f\n", n, median(ours), median(reference), median(ratio));
    std::fflush(stdout);
  }
  return 0;
}
