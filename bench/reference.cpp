// SPDX-License-Identifier: MIT
// Built with -ffp-contract=off -frounding-math like the library.
#include "reference.h"

#include <cmath>

#include "kernels/errno_guard.h"
#include "kernels/normal.h"
#include "kernels/price.h"

namespace zqbench {

double kernel_pdfN(double x) { return zq::kernel::pdfN(x); }
double kernel_cdfN_simple(double x) { return zq::kernel::cdfN_simple(x); }

// noinline keeps one real call per pricing, so the timing includes the call as an export makes it.
__attribute__((noinline)) double kernel_bsc(double S, double K, double T, double r,
                                            double sigma) {
  return zq::kernel::bsc(S, K, T, r, sigma);
}

__attribute__((noinline)) double kernel_bsc_guarded(double S, double K, double T,
                                                    double r, double sigma) {
  // The guard lives from before the pricing until the return, so its cost is timed with the call.
  const zq::ErrnoGuard keep_errno;
  return zq::kernel::bsc(S, K, T, r, sigma);
}

// Computes a row's operands once, so the floor loop need not derive them: den is v and e3 is -rT.
// For (100, 110, 1, 0.05, 0.2): v = 0.2, num = ln(100/110) + 0.05 ≈ -0.0453, and d1 ≈ -0.127.
FloorOps floor_ops(const Args& a) {
  const double v = std::sqrt(a.T) * a.sigma;
  const double g = a.T * a.r;
  const double num = std::log(a.S / a.K) + g;
  const double d1 = num / v + v * 0.5;
  const double d2 = d1 - v;
  return FloorOps{a.S,
                  a.K,
                  a.T,
                  (d1 * d1) * -0.5,
                  (d2 * d2) * -0.5,
                  -g,
                  num,
                  v,
                  std::fabs(d1) * zq::kernel::kP + 1.0,
                  std::fabs(d2) * zq::kernel::kP + 1.0};
}

namespace {

struct PublicCalls {
  static double exp(double x) { return std::exp(x); }
  static double log(double x) { return std::log(x); }
};

struct LibraryCalls {
  static double exp(double x) { return zq::math::exp(x); }
  static double log(double x) { return zq::math::log(x); }
};

// Every row costs one log, one sqrt, three exp and four divisions, none waiting on another row's
// operands; summing all eight results keeps each one used.
template <typename Libm>
double floor_sum(const FloorOps* ops, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const FloorOps& o = ops[i];
    const double a = Libm::log(o.S / o.K);
    const double b = std::sqrt(o.T);
    const double c = Libm::exp(o.e1);
    const double d = Libm::exp(o.e2);
    const double e = Libm::exp(o.e3);
    const double f = o.num / o.den;
    const double g = 1.0 / o.k1;
    const double h = 1.0 / o.k2;
    sum += ((a + b) + (c + d)) + ((e + f) + (g + h));
  }
  return sum;
}

}  // namespace

double floor_independent(const FloorOps* ops, std::size_t count) {
  return floor_sum<PublicCalls>(ops, count);
}

double floor_independent_library_calls(const FloorOps* ops, std::size_t count) {
  return floor_sum<LibraryCalls>(ops, count);
}

// Here log feeds d1, and the exps and reciprocals wait on d1 and d2, so each row runs as one
// dependency chain, as a pricing does.
double floor_chained(const Args* rows, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const Args& a = rows[i];
    const double v = std::sqrt(a.T) * a.sigma;
    const double g = a.T * a.r;
    const double d1 = (std::log(a.S / a.K) + g) / v + v * 0.5;
    const double d2 = d1 - v;
    const double k1 = 1.0 / (std::fabs(d1) * zq::kernel::kP + 1.0);
    const double k2 = 1.0 / (std::fabs(d2) * zq::kernel::kP + 1.0);
    const double e1 = std::exp((d1 * d1) * -0.5);
    const double e2 = std::exp((d2 * d2) * -0.5);
    // Adding every result to the sum keeps the chain from being optimised away.
    sum += (e1 * k1 + e2 * k2) + std::exp(-g);
  }
  return sum;
}

}  // namespace zqbench
