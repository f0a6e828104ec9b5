// SPDX-License-Identifier: MIT
// Exports of zelquant_ext: bsc_greeks, bsp_greeks and their array forms.
#include "zelquant_ext.h"

#include "ext/arguments.h"
#include "ext/pairs.h"
#include "kernels/errno_guard.h"
#include "kernels/greeks.h"

namespace {

template <bool Put>
void greeks_of(double S, double K, double T, double r, double sigma, zelquant_greeks* out) {
  if (out == nullptr) return;
  const zq::ErrnoGuard keep_errno;
  const zq::kernel::Greeks<double> g = zq::kernel::greeks_lanes<Put>(S, K, T, r, sigma);
  *out = zelquant_greeks{g.delta, g.gamma, g.vega, g.theta, g.rho};
}

template <bool Put>
int32_t greeks_array(const double* S, const double* K, const double* T, const double* r,
                     const double* sigma, double* delta, double* gamma, double* vega,
                     double* theta, double* rho, size_t n) {
  if (!zq::ext::pointers_given(n, {S, K, T, r, sigma}) ||
      (n > 0 && !delta && !gamma && !vega && !theta && !rho)) {
    return zq::ext::kNullPointer;
  }
  const zq::ErrnoGuard keep_errno;
  zq::ext::over_pairs(S, K, T, r, sigma, n,
                      [=](zq::Pair s, zq::Pair k, zq::Pair t, zq::Pair q, zq::Pair v, size_t i,
                          bool last) noexcept {
                        const zq::kernel::Greeks<zq::Pair> g =
                            zq::kernel::greeks_lanes<Put>(s, k, t, q, v);
                        zq::ext::store_pair(delta, i, g.delta, last);
                        zq::ext::store_pair(gamma, i, g.gamma, last);
                        zq::ext::store_pair(vega, i, g.vega, last);
                        zq::ext::store_pair(theta, i, g.theta, last);
                        zq::ext::store_pair(rho, i, g.rho, last);
                      });
  return zq::ext::kDone;
}

}  // namespace

extern "C" {

ZELQUANT_EXT_API void ZELQUANT_CALL bsc_greeks(double S, double K, double T, double r,
                                               double sigma, zelquant_greeks* out) {
  greeks_of<false>(S, K, T, r, sigma, out);
}

ZELQUANT_EXT_API void ZELQUANT_CALL bsp_greeks(double S, double K, double T, double r,
                                               double sigma, zelquant_greeks* out) {
  greeks_of<true>(S, K, T, r, sigma, out);
}

ZELQUANT_EXT_API int32_t ZELQUANT_CALL bsc_greeks_array(const double* S, const double* K,
                                                        const double* T, const double* r,
                                                        const double* sigma, double* delta,
                                                        double* gamma, double* vega,
                                                        double* theta, double* rho, size_t n) {
  return greeks_array<false>(S, K, T, r, sigma, delta, gamma, vega, theta, rho, n);
}

ZELQUANT_EXT_API int32_t ZELQUANT_CALL bsp_greeks_array(const double* S, const double* K,
                                                        const double* T, const double* r,
                                                        const double* sigma, double* delta,
                                                        double* gamma, double* vega,
                                                        double* theta, double* rho, size_t n) {
  return greeks_array<true>(S, K, T, r, sigma, delta, gamma, vega, theta, rho, n);
}

}  // extern "C"
