// SPDX-License-Identifier: MIT
// Exports of zelquant_ext: bsp and bsp_array.
#include "zelquant_ext.h"

#include "ext/arguments.h"
#include "kernels/errno_guard.h"
#include "kernels/batch_put_greeks.h"
#include "kernels/put.h"

extern "C" {

ZELQUANT_EXT_API double ZELQUANT_CALL bsp(double S, double K, double T, double r, double sigma) {
  const zq::ErrnoGuard keep_errno;
  // There is no status from the scalar form: whatever the kernel makes of its arguments comes back
  // only as the returned double.
  return zq::kernel::bsp(S, K, T, r, sigma);
}

ZELQUANT_EXT_API int32_t ZELQUANT_CALL bsp_array(const double* S, const double* K,
                                                 const double* T, const double* r,
                                                 const double* sigma, double* out, size_t n) {
  // Same contract as bsc_array: kNullPointer before any element is touched, kDone otherwise,
  // including when n == 0.
  if (!zq::ext::pointers_given(n, {S, K, T, r, sigma, out})) return zq::ext::kNullPointer;
  const zq::ErrnoGuard keep_errno;
  zq::kernel::bsp_array(S, K, T, r, sigma, out, n);
  return zq::ext::kDone;
}

}  // extern "C"
