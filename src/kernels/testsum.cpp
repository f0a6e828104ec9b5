// SPDX-License-Identifier: MIT
// Export: bsc_testsum.
#include "zelquant.h"

#include "kernels/errno_guard.h"
#include "kernels/testsum.h"

extern "C" ZELQUANT_API double ZELQUANT_CALL bsc_testsum(double S, double K,
                                                         double T, double r,
                                                         double sigma,
                                                         int32_t n) {
  // Held for the whole call, so the guard spans every pass the kernel makes.
  const zq::ErrnoGuard keep_errno;
  // A negative n makes no pass and returns 0.0.
  return zq::kernel::bsc_testsum(S, K, T, r, sigma, n);
}
