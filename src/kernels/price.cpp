// SPDX-License-Identifier: MIT
// Export: bsc.
#include "zelquant.h"

#include "kernels/errno_guard.h"
#include "kernels/price.h"

extern "C" ZELQUANT_API double ZELQUANT_CALL bsc(double S, double K, double T,
                                                 double r, double sigma) {
  // Constructed before the kernel runs and destroyed on return, so it spans the whole pricing.
  const zq::ErrnoGuard keep_errno;
  return zq::kernel::bsc(S, K, T, r, sigma);
}
