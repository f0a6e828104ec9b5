// SPDX-License-Identifier: MIT
// exp and log of two arguments at once, for the kernels' pairs.
//
// With the library's own exp and log (ZQ_OWN_LIBM: the Windows DLLs, the
// WebAssembly module, ZELQUANT_LIBM=own), the two-lane versions
// (own_exp_lanes.h, own_log_lanes.h): both lanes in one pass through SSE2
// or SIMD128 instructions, each lane exactly the scalar function's result.
// With the C library's, one call per lane.
#pragma once

#include "libm.h"
#include "pair.h"

#if defined(ZQ_OWN_LIBM)
#include "own_exp_lanes.h"
#include "own_log_lanes.h"
#endif

namespace zq::math {

#if defined(ZQ_OWN_LIBM)
inline constexpr bool kHasLanes = true;
inline Pair exp_lanes(Pair x) noexcept {
  ZQ_COUNT_EVALUATIONS(exp, 2);
  return zq::own::exp_lanes(x);
}
inline Pair log_lanes(Pair x) noexcept {
  ZQ_COUNT_EVALUATIONS(log, 2);
  return zq::own::log_lanes(x);
}
// The fast paths alone; the lanes they leave undecided are set in `redo`.
inline Pair exp_lanes_or_redo(Pair x, PairWords& redo) noexcept {
  ZQ_COUNT_EVALUATIONS(exp, 2);
  return zq::own::exp_lanes_or_redo(x, redo);
}
inline Pair log_lanes_or_redo(Pair x, PairWords& redo) noexcept {
  ZQ_COUNT_EVALUATIONS(log, 2);
  return zq::own::log_lanes_or_redo(x, redo);
}
#else
inline constexpr bool kHasLanes = false;
inline Pair exp_lanes(Pair x) noexcept { return make_pair(exp(lo(x)), exp(hi(x))); }
inline Pair log_lanes(Pair x) noexcept { return make_pair(log(lo(x)), log(hi(x))); }
inline Pair exp_lanes_or_redo(Pair x, PairWords&) noexcept { return exp_lanes(x); }
inline Pair log_lanes_or_redo(Pair x, PairWords&) noexcept { return log_lanes(x); }
#endif

}  // namespace zq::math
