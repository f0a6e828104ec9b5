// SPDX-License-Identifier: MIT
// Exports of zelquant_ext: bsc_array and bsp_array.
#include "zelquant_ext.h"

#include "ext/arguments.h"
#include "kernels/batch.h"
#include "kernels/errno_guard.h"

extern "C" {

ZELQUANT_EXT_API int32_t ZELQUANT_CALL bsc_array(const double* S, const double* K,
                                                 const double* T, const double* r,
                                                 const double* sigma, double* out, size_t n) {
  // For n > 0 all six pointers must be given. out may be one of the input arrays itself, but must
  // not partly overlap any of them.
  if (!zq::ext::pointers_given(n, {S, K, T, r, sigma, out})) return zq::ext::kNullPointer;
  const zq::ErrnoGuard keep_errno;
  zq::kernel::bsc_array(S, K, T, r, sigma, out, n);
  return zq::ext::kDone;
}

}  // extern "C"
