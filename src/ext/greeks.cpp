// SPDX-License-Identifier: MIT
// Exports of zelquant_ext: bsc_greeks, bsp_greeks and their array forms.
#include "zelquant_ext.h"

#include "ext/arguments.h"
#include "kernels/errno_guard.h"
#include "kernels/batch_put_greeks.h"
#include "kernels/greeks.h"

namespace {

// Put picks the put's Greeks (true) or the call's (false) from greeks_lanes. A NULL out returns at
// once, before the guard is made or anything is priced, so the caller gets no sign of it.
template <bool Put>
void greeks_of(double S, double K, double T, double r, double sigma, zelquant_greeks* out) {
  if (out == nullptr) return;
  const zq::ErrnoGuard keep_errno;
  const zq::kernel::Greeks<double> g = zq::kernel::greeks_lanes<Put>(S, K, T, r, sigma);
  *out = zelquant_greeks{g.delta, g.gamma, g.vega, g.theta, g.rho};
}

// The Greeks of n options on the widest lanes the processor runs
// (kernels/batch_put_greeks.h); a Greek whose pointer is NULL goes to a
// scratch array on the stack, a chunk at a time, where it is not asked for.
int32_t greeks_array(const double* S, const double* K, const double* T, const double* r,
                     const double* sigma, bool put, double* const (&out)[5], size_t n) {
  // With n == 0 any pointer may be NULL and kDone comes back. Otherwise all five inputs must be
  // given and at least one Greek. For example, n = 3 with only gamma given passes and takes the
  // scratch path below.
  if (!zq::ext::pointers_given(n, {S, K, T, r, sigma}) ||
      (n > 0 && !out[0] && !out[1] && !out[2] && !out[3] && !out[4])) {
    return zq::ext::kNullPointer;
  }
  const zq::ErrnoGuard keep_errno;
  // All five Greeks asked for: the kernel runs once over the whole array and writes straight to
  // the caller's arrays, with no chunks.
  if (out[0] && out[1] && out[2] && out[3] && out[4]) {
    zq::kernel::greeks_array(S, K, T, r, sigma, put, out, n);
    return zq::ext::kDone;
  }
  constexpr size_t kScratch = 128;
  // Every Greek not asked for is written into these same 128 doubles, even several Greeks at once.
  // Its contents are never read back, so it only absorbs those writes.
  double scratch[kScratch];
  for (size_t i = 0; i < n; i += kScratch) {
    // m is the chunk's length. For n = 300 the chunks are 128, 128 and 44, so no chunk is longer
    // than scratch.
    const size_t m = n - i < kScratch ? n - i : kScratch;
    double* to[5];
    // Outputs that are given move forward by i, in step with the inputs. Missing ones point at the
    // start of scratch again for each chunk.
    for (int k = 0; k < 5; ++k) to[k] = out[k] ? out[k] + i : scratch;
    zq::kernel::greeks_array(S + i, K + i, T + i, r + i, sigma + i, put, to, m);
  }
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
  // The braced list fills the array reference out in the order delta, gamma, vega, theta, rho, the
  // same order greeks_of stores into zelquant_greeks.
  return greeks_array(S, K, T, r, sigma, false, {delta, gamma, vega, theta, rho}, n);
}

ZELQUANT_EXT_API int32_t ZELQUANT_CALL bsp_greeks_array(const double* S, const double* K,
                                                        const double* T, const double* r,
                                                        const double* sigma, double* delta,
                                                        double* gamma, double* vega,
                                                        double* theta, double* rho, size_t n) {
  return greeks_array(S, K, T, r, sigma, true, {delta, gamma, vega, theta, rho}, n);
}

}  // extern "C"
