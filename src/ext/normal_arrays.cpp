// SPDX-License-Identifier: MIT
// Exports of zelquant_ext: pdfN_array and cdfN_simple_array.
#include "zelquant_ext.h"

#include "ext/arguments.h"
#include "kernels/batch.h"
#include "kernels/errno_guard.h"

extern "C" {

ZELQUANT_EXT_API int32_t ZELQUANT_CALL pdfN_array(const double* x, double* out, size_t n) {
  // With n == 0 this returns kDone even for NULL pointers. Otherwise a NULL x or out returns
  // kNullPointer and nothing is written.
  if (!zq::ext::pointers_given(n, {x, out})) return zq::ext::kNullPointer;
  const zq::ErrnoGuard keep_errno;
  zq::kernel::pdfN_array(x, out, n);
  return zq::ext::kDone;
}

ZELQUANT_EXT_API int32_t ZELQUANT_CALL cdfN_simple_array(const double* x, double* out, size_t n) {
  if (!zq::ext::pointers_given(n, {x, out})) return zq::ext::kNullPointer;
  const zq::ErrnoGuard keep_errno;
  // out may be x itself, since batch.h reads each element before writing its result, but it must
  // not overlap x in any other way.
  zq::kernel::cdfN_simple_array(x, out, n);
  return zq::ext::kDone;
}

}  // extern "C"
