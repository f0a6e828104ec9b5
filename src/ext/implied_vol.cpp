// SPDX-License-Identifier: MIT
// Exports of zelquant_ext: implied_vol and implied_vol_array.
#include "zelquant_ext.h"

#include "ext/arguments.h"
#include "kernels/errno_guard.h"
#include "kernels/batch_implied_vol.h"
#include "kernels/implied_vol.h"

// The header's reason codes are the solver's.
static_assert(ZELQUANT_IV_FOUND == static_cast<int>(zq::kernel::NoVol::kFound) &&
                  ZELQUANT_IV_NAN_ARGUMENT == static_cast<int>(zq::kernel::NoVol::kNanArgument) &&
                  ZELQUANT_IV_OUTSIDE_DOMAIN == static_cast<int>(zq::kernel::NoVol::kOutsideDomain) &&
                  ZELQUANT_IV_BELOW_INTRINSIC ==
                      static_cast<int>(zq::kernel::NoVol::kBelowIntrinsic) &&
                  ZELQUANT_IV_AT_OR_ABOVE_SPOT ==
                      static_cast<int>(zq::kernel::NoVol::kAtOrAboveSpot) &&
                  ZELQUANT_IV_NOT_BRACKETED == static_cast<int>(zq::kernel::NoVol::kNotBracketed),
              "zelquant_ext.h's ZELQUANT_IV_* differ from kernels/implied_vol.h's NoVol");

extern "C" {

// Returns the solver's sigma. The reason code, which the static_assert ties to NoVol, is written
// to *why only when why is not NULL, so a caller that wants only sigma may pass NULL.
ZELQUANT_EXT_API double ZELQUANT_CALL implied_vol(double price, double S, double K, double T,
                                                  double r, int32_t* why) {
  const zq::ErrnoGuard keep_errno;
  const zq::kernel::ImpliedVol iv = zq::kernel::implied_vol(price, S, K, T, r);
  if (why != nullptr) *why = static_cast<int32_t>(iv.why);
  return iv.sigma;
}

// Several solves side by side on the widest lanes the processor runs
// (implied_vol_widest), each the answer of one implied_vol call.
ZELQUANT_EXT_API int32_t ZELQUANT_CALL implied_vol_array(const double* price, const double* S,
                                                         const double* K, const double* T,
                                                         const double* r, double* sigma,
                                                         int32_t* why, size_t n) {
  // why is left out of this check because it is optional: a NULL why skips the reason codes and
  // still prices every element. With n == 0, kDone comes back even when every pointer is NULL.
  if (!zq::ext::pointers_given(n, {price, S, K, T, r, sigma})) return zq::ext::kNullPointer;
  const zq::ErrnoGuard keep_errno;
  zq::kernel::implied_vol_widest(
      n,
      [=](size_t i, double* a) noexcept {
        // The loader fills the solver's five slots for element i in implied_vol's order (price, S,
        // K, T, r). The lambdas capture the pointers by value.
        a[0] = price[i], a[1] = S[i], a[2] = K[i], a[3] = T[i], a[4] = r[i];
      },
      [=](size_t i, const zq::kernel::ImpliedVol& iv) noexcept {
        // Called with element i's result: sigma[i] is always written, why[i] only when an array
        // was given.
        sigma[i] = iv.sigma;
        if (why != nullptr) why[i] = static_cast<int32_t>(iv.why);
      });
  return zq::ext::kDone;
}

}  // extern "C"
