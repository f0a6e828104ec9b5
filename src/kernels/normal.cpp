// SPDX-License-Identifier: MIT
// Exports: pdfN and cdfN_simple.
#include "zelquant.h"

#include "kernels/errno_guard.h"
#include "kernels/normal.h"

extern "C" {

ZELQUANT_API double ZELQUANT_CALL pdfN(double x) {
  const zq::ErrnoGuard keep_errno;
  return zq::kernel::pdfN(x);
}

ZELQUANT_API double ZELQUANT_CALL cdfN_simple(double x) {
  const zq::ErrnoGuard keep_errno;
  return zq::kernel::cdfN_simple(x);
}

}  // extern "C"
